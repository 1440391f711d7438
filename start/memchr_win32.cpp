// memchr for kadmar.exe in place of the C library's: the one of Wine's msvcrt looks at a byte at
// a time, and the reader asks it for every line's end (a sixth of --read's time under Wine).
// Four bytes at a time, on aligned words that never reach past the `n` bytes asked about.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" void* memchr(const void* s, int c, std::size_t n) {
    auto p = static_cast<const unsigned char*>(s);
    const auto ch = static_cast<unsigned char>(c);
    for (; n > 0 && (reinterpret_cast<std::uintptr_t>(p) & 3) != 0; ++p, --n)
        if (*p == ch) return const_cast<unsigned char*>(p);
    constexpr std::uint32_t ones = 0x01010101u, tops = 0x80808080u;
    const std::uint32_t pattern = ones * ch;
    for (; n >= 4; p += 4, n -= 4) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        w ^= pattern;
        if (((w - ones) & ~w & tops) != 0) break;
    }
    for (; n > 0; ++p, --n)
        if (*p == ch) return const_cast<unsigned char*>(p);
    return nullptr;
}
