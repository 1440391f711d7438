/*
 * Drives the Qt folder dialog against real directories made for each test. Most tests build the
 * dialog directly and read its selection, status line and OK button without running it modally;
 * the last one goes through the blocking function and answers it from a timer. Paths pass between
 * QString, UTF-16 text and native bytes, and the locale test checks that those bytes survive.
 */
#include "folder/qt_folder_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <clocale>
#include <filesystem>
#include <string>

#include "base/host_linux.h"
#include "tests/support/temp_dir.h"

namespace kadmar {
namespace {

namespace fs = std::filesystem;

// A small directory tree with a Cyrillic name, a nested folder, a name with a blank and one plain
// file. `root` refers to `dir.path` in the same object, so `dir` has to be declared first.
struct Tree {
    test::TempDir dir{"kadmar-dialog"};
    const fs::path& root = dir.path;
    Tree() {
        fs::create_directories(root / "Отчёты" / "2026");
        fs::create_directories(root / "with blank");
        std::FILE* f = std::fopen((root / "file.txt").c_str(), "w");
        std::fclose(f);
    }
    QString path() const { return QString::fromStdString(root.string()); }
    QString path(const char* sub) const { return QString::fromStdString((root / sub).string()); }
};

TEST(FolderDialog, OpensOnTheStartFolderWithCaptionPromptAndStatus) {
    Tree t;
    const QString start = t.path("Отчёты/2026");
    FolderDialog d(nullptr, start.toStdU16String());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Выбор нужной папки."));
    bool prompt = false;
    for (auto* l : d.findChildren<QLabel*>())
        prompt |= l->text() == QStringLiteral("Укажите нужную папку:");
    EXPECT_TRUE(prompt);
    EXPECT_EQ(QString::fromStdU16String(d.selected_path()), start);
    EXPECT_EQ(d.status_text(), start);
    EXPECT_TRUE(d.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
}

// The start folder is in view once the dialog shows and stays there while the folders above it
// are still being read in.
TEST(FolderDialog, StartFolderIsScrolledIntoView) {
    test::TempDir dir{"kadmar-scroll"};
    // Makes d100 to d179. Three digits throughout make the order by name the same as the numeric
    // one, so the starts below stand at the top, in the middle and at the end of the list.
    for (int i = 0; i < 80; ++i) fs::create_directories(dir.path / ("d" + std::to_string(100 + i)));
    for (const char* start : {"d100", "d140", "d179"}) {
        const QString path = QString::fromStdString((dir.path / start).string());
        FolderDialog d(nullptr, path.toStdU16String());
        d.show();
        QTreeView* tree = d.tree();
        auto shown = [&] {
            // An invalid rectangle means that the row is not laid out or not visible. The whole
            // row has to lie inside the viewport, so one cut off at the edge does not count as
            // shown.
            const QRect r = tree->visualRect(tree->currentIndex());
            return r.isValid() && tree->viewport()->rect().contains(r);
        };
        // Let the model read the folders and sort them; the row moves meanwhile.
        QModelIndex parent = tree->currentIndex().parent();
        // The model fills in its rows from the event loop, so the test must keep that loop
        // running. It waits up to 300 times 10 ms, about three seconds, for all 80 siblings.
        for (int i = 0; i < 300 && tree->model()->rowCount(parent) < 80; ++i) QTest::qWait(10);
        // The row count can be full before sorting and scrolling have settled, so a further pause
        // comes before the position is checked.
        QTest::qWait(300);
        EXPECT_EQ(QString::fromStdU16String(d.selected_path()), path);
        EXPECT_TRUE(shown()) << start << ": row at " << tree->visualRect(tree->currentIndex()).y()
                             << " in a view " << tree->viewport()->height() << " high";
    }
}

TEST(FolderDialog, StatusLineFollowsTheSelection) {
    Tree t;
    FolderDialog d(nullptr, t.path().toStdU16String());
    for (const char* sub : {"with blank", "Отчёты", "/"}) {
        // "/" stands for the file system root itself; the other names are joined to the temporary
        // tree.
        const QString p = *sub == '/' ? QStringLiteral("/") : t.path(sub);
        ASSERT_TRUE(d.select(p)) << sub;
        EXPECT_EQ(d.status_text(), p);
        EXPECT_EQ(QString::fromStdU16String(d.selected_path()), p);
    }
    EXPECT_FALSE(d.select(t.path("file.txt")));  // files cannot be chosen
}

// Under a KOI8-R locale the chosen folder is still the one on the disk: its path is kept as the
// bytes the dialog named it by, whatever the locale would make of its letters.
TEST(FolderDialog, TheChosenFolderIsItsBytesWhateverTheLocale) {
    Tree t;
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "ru_RU.KOI8-R") == nullptr) GTEST_SKIP() << "no ru_RU.KOI8-R";
    const std::string folder = (t.root / "Отчёты" / "2026").string();  // UTF-8 bytes
    FolderDialog d(nullptr, from_native(folder));
    EXPECT_EQ(to_native(d.selected_path()), folder);
    ASSERT_TRUE(d.select(t.path("Отчёты")));
    EXPECT_EQ(to_native(d.selected_path()), (t.root / "Отчёты").string());
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(FolderDialog, StartThatIsNoFolderSelectsNothing) {
    // A missing path, an empty one and a path that names a file, where it exists, are treated
    // alike: nothing is selected and OK stays disabled.
    for (const char* start : {"/no/such/folder", "", "/etc/hostname"}) {
        FolderDialog d(nullptr, QString::fromUtf8(start).toStdU16String());
        EXPECT_EQ(d.selected_path(), u"") << start;
        EXPECT_FALSE(d.buttons()->button(QDialogButtonBox::Ok)->isEnabled()) << start;
    }
}

TEST(FolderDialog, OkGivesThePathAndCancelGivesNothing) {
    Tree t;
    const QString start = t.path("with blank");
    for (bool accept : {true, false}) {
        // Answers the dialog as soon as it shows, trying for at most two seconds.
        QTimer answer;
        int tries = 0;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // show_folder_dialog blocks this function, but the dialog's own event loop still fires
            // the timer. The cast gives null while no modal window is up or another kind of window
            // is, and such a tick only counts as a try.
            if (auto* d = qobject_cast<FolderDialog*>(QApplication::activeModalWidget())) {
                accept ? d->accept() : d->reject();
                answer.stop();
            } else if (++tries > 200) {
                answer.stop();
            }
        });
        // Started before the blocking call, as nothing after that call runs until the dialog is
        // answered.
        answer.start(10);
        const std::optional<Text> got = show_folder_dialog(nullptr, start.toStdU16String());
        if (accept) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(QString::fromStdU16String(*got), start);
        } else {
            EXPECT_FALSE(got.has_value());
        }
    }
}

}  // namespace
}  // namespace kadmar
