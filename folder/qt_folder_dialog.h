#pragma once
// The folder dialog of the Linux program: a tree of the file system's folders with the prompt
// above it and a status line under it that follows the selection.
#include <QDialog>
#include <optional>

#include "app/text.h"

class QFileSystemModel;
class QLabel;
class QTreeView;
class QDialogButtonBox;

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

  private:
    void selection_changed();
    QFileSystemModel* model_;
    QTreeView* tree_;
    QLabel* status_;
    QDialogButtonBox* buttons_;
};

// Modal. nullopt when the user cancels, else the chosen folder's path.
std::optional<Text> show_folder_dialog(QWidget* owner, const Text& start);

}  // namespace kadmar
