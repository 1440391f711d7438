#pragma once
#include <optional>
#include <string_view>

#include "sysinfo/os_version.h"

namespace kadmar {

// Major, minor and third number of a kernel release; absent when it does not start with one.
std::optional<VersionFacts> version_from_release(std::string_view release);

}  // namespace kadmar
