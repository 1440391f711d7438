#pragma once
// The path rule of base/windows_path_rule.h with what Windows says of the folder and the file:
// their owners and the folder's access list.
#include <optional>

#include "base/text.h"

namespace kadmar {

enum class PathUse { Report, Store };

// Why kadmar.exe refuses to write or read `full_path` as the report or a store, in the user's
// language; nothing when it may. A device name is refused for both; in a folder others may
// write, a reparse point in the file's place that neither the user nor the folder's owner made,
// and (a store) a side file of another owner or a folder that lets others delete or replace the
// store's files. Where the system gives no owner or list (a FAT disk, some shares), the folder
// counts as its owner's alone: the share's own rules decide.
std::optional<Text> refused_path(const Text& full_path, PathUse use);

}  // namespace kadmar
