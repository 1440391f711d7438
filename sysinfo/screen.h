#pragma once
// The primary screen; absent without a display, never a made-up size.
#include <optional>

#include "sysinfo/sys_lines.h"

namespace kadmar {

std::optional<ScreenFacts> read_screen();

}  // namespace kadmar
