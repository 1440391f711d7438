#pragma once
// The folder dialog of the Linux program: a tree of the file system's folders with the prompt
// above it and a status line under it that follows the selection.
#include <QDialog>
#include <optional>

#include "base/text.h"

class QFileSystemModel;
class QLabel;
class QTreeView;
class QDialogButtonBox;
class QTimer;

namespace kadmar {

class FolderDialog final : public QDialog {
    Q_OBJECT
  public:
    // Opens on `start` (already trimmed) when it names a folder.
    FolderDialog(QWidget* owner, const Text& start);

    Text selected_path() const;  // empty when nothing is selected
    QString status_text() const;
    QTreeView* tree() const { return tree_; }
    QDialogButtonBox* buttons() const { return buttons_; }
    bool select(const QString& path);  // selects and shows the folder of `path`

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void selection_changed();
    void follow_start();
    QFileSystemModel* model_;
    QTreeView* tree_;
    QLabel* status_;
    QDialogButtonBox* buttons_;
    // The folders above the start are read in after the dialog opens and push its row down:
    // it is brought back to the middle until the user moves in the tree.
    QTimer* recentre_;
    bool following_ = true;
};

// Modal. nullopt when the user cancels, else the chosen folder's path.
std::optional<Text> show_folder_dialog(QWidget* owner, const Text& start);

}  // namespace kadmar
