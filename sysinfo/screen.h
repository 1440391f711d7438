#pragma once
// The primary screen; absent without a display, never a made-up size.
#include <cstdint>
#include <optional>

namespace kadmar {

struct ScreenFacts {
    std::uint32_t width = 0, height = 0;  // pixels of the primary screen
};

std::optional<ScreenFacts> read_screen();

}  // namespace kadmar
