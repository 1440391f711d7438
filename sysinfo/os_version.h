#pragma once
// The operating system's version; absent when it cannot be had.
#include <optional>

#include "sysinfo/sys_lines.h"

namespace kadmar {

std::optional<VersionFacts> read_version();

}  // namespace kadmar
