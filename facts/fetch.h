#pragma once
// This system's raw sources of the facts. On Linux every file is read under `root` ("/" on a
// machine; a corpus folder in the tests); a file this user may not read is kept as "needs
// root". On Windows `root` is unused: the sources are the system's APIs.
#include <filesystem>
#include <optional>
#include <string>

#include "facts/assemble.h"
#include "facts/sources.h"

namespace kadmar::facts {

Sources fetch_sources(const std::filesystem::path& root, const FactsWanted& wanted);

// What names the state of the package databases under `root` cheaply (dpkg's status file: its
// device, inode, size and time of change), so that a run can tell the list has not changed
// since it was last made; nothing where that cannot be told (rpm's database, Windows).
std::optional<std::string> software_stamp(const std::filesystem::path& root);

}  // namespace kadmar::facts
