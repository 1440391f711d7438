// The primary screen on Windows. The program is DPI aware (manifest), so these are the
// display's own pixels; the twips round trip of the line gives back these same counts.
#include <windows.h>

#include "sysinfo/screen.h"

namespace kadmar {

std::optional<ScreenFacts> read_screen() {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return std::nullopt;
    return ScreenFacts{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace kadmar
