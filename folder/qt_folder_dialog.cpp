/*
 * Shows a lazily filled folder tree and reports the folder picked in it. The tree's current index
 * is the one source of the choice: a change to it refreshes the status line and the OK button, and
 * selected_path() reads it after the dialog is accepted. Beside this, model changes restart a
 * timer that centres the current row, until input in the tree switches that off.
 */
#include "folder/qt_folder_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "base/native_linux.h"
#include "folder/choice.h"

namespace kadmar {

FolderDialog::FolderDialog(QWidget* owner, const Text& start)
    : QDialog(owner),
      model_(new QFileSystemModel(this)),
      tree_(new QTreeView(this)),
      status_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      recentre_(new QTimer(this)) {
    setWindowTitle(QString::fromStdU16String(kBrowseCaption));
    setModal(true);
    resize(420, 460);

    // Folders only: files can never be chosen.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | QDir::Hidden);
    model_->setRootPath(QStringLiteral("/"));
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    // The columns exist only once the model is set; all but the name are hidden.
    for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);
    status_->setMinimumHeight(status_->fontMetrics().height() * 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdU16String(kBrowsePrompt), this));
    layout->addWidget(tree_, 1);
    layout->addWidget(status_);
    layout->addWidget(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Has to follow setModel(), which gives the tree a new selection model; a connection made
    // earlier would watch the old one.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FolderDialog::selection_changed);
    connect(tree_, &QTreeView::doubleClicked, this,
            [this] { tree_->expand(tree_->currentIndex()); });

    recentre_->setSingleShot(true);
    connect(recentre_, &QTimer::timeout, this, [this] {
        if (following_ && tree_->currentIndex().isValid())
            tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    // Each of these signals can mean that rows above the current one have moved.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &FolderDialog::follow_start);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &FolderDialog::follow_start);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &FolderDialog::follow_start);
    connect(model_, &QFileSystemModel::directoryLoaded, this, &FolderDialog::follow_start);
    // Presses and wheel turns go to the viewport or a scroll bar, keys to the tree itself, so all
    // of them are watched.
    for (QObject* o : std::initializer_list<QObject*>{
             tree_, tree_->viewport(), tree_->verticalScrollBar(), tree_->horizontalScrollBar()})
        o->installEventFilter(this);

    if (!start.empty()) select(QFile::decodeName(QByteArray::fromStdString(to_native(start))));
    // Without a usable start no change signal comes, so the status line and the OK button are set
    // here.
    selection_changed();
}

void FolderDialog::follow_start() {
    // Starting a pending timer again only restarts it, so a burst of model signals ends in one
    // scroll, made after control returns to the event loop.
    if (following_) recentre_->start(0);
}

void FolderDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    follow_start();  // the tree has its real height only now
}

bool FolderDialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            // Cleared for good: nothing sets it again, so late loading no longer moves the view
            // under the user. The event itself still goes on to its widget.
            following_ = false;
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

bool FolderDialog::select(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a plain file leaves the current selection as it was.
    if (!info.isDir()) return false;
    const QModelIndex index = model_->index(info.absoluteFilePath());
    if (!index.isValid()) return false;
    // Opens the ancestors from the inside out: for /srv/data/reports these are /srv/data, /srv and
    // /. The folder itself stays collapsed.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
    // This also runs selection_changed() through the connection when the current index changes.
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

Text FolderDialog::selected_path() const {
    const QModelIndex index = tree_->currentIndex();
    // The bytes Qt names the folder by, as every path is held. (Qt lists no name that is not
    // UTF-8, so a folder it shows has the bytes it gives back.)
    return index.isValid() ? from_native(QFile::encodeName(model_->filePath(index)).toStdString())
                           : Text();
}

QString FolderDialog::status_text() const {
    return status_->text();
}

void FolderDialog::selection_changed() {
    const QModelIndex index = tree_->currentIndex();
    // The path of the folder, or its name where it has none.
    QString shown = index.isValid() ? model_->filePath(index) : QString();
    if (shown.isEmpty() && index.isValid()) shown = model_->fileName(index);
    status_->setText(shown);
    // With nothing selected there is no folder to return, so only Cancel is left.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(index.isValid());
}

std::optional<Text> show_folder_dialog(QWidget* owner, const Text& start) {
    FolderDialog dialog(owner, start);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selected_path();
}

}  // namespace kadmar
