#pragma once
// The window's icon as pixels, written at build time from the program's icon file (the same one
// the Windows program carries), in the file's order.
#include <cstdint>
#include <span>

namespace kadmar {

struct IconImage {
    int width, height;
    const std::uint32_t* argb;  // width × height, rows top down, 0xAARRGGBB
};

std::span<const IconImage> window_icon_images();

}  // namespace kadmar
