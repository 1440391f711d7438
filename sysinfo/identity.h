#pragma once
// The computer's name and the Windows directory; absent when the platform cannot give them.
#include <optional>

#include "base/text.h"

namespace kadmar {

std::optional<Text> read_computer_name();
std::optional<Text> read_windows_dir();  // empty on a system that has none

}  // namespace kadmar
