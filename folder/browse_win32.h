#pragma once
// The shell's folder browse dialog.
#include <windows.h>

#include <optional>

#include "base/text.h"

namespace kadmar {

// Called by the dialog: on opening, selects the starting folder (`data`, a wide text) and sets
// the caption; on every change of selection, shows the folder's path, or the display name of an
// item without one, in the status line.
int CALLBACK FUN_Browse_Callback(HWND dialog, UINT message, LPARAM param, LPARAM data);

// Modal, owned by `owner`, opened on `start` (already trimmed). nullopt when cancelled, else the
// chosen item's file-system path (empty when it has none).
std::optional<Text> browse_folder_dialog(HWND owner, const Text& start);

}  // namespace kadmar
