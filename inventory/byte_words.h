#pragma once
// Bytes looked at eight at a time, for the loops that pass over long runs of ordinary text (the
// JSON writer's escapes, the page's embedded data): a word has the top bit of a byte set where
// that byte is one looked for. A byte after a match may show as one too (the borrow runs on),
// so a word is only asked whether it holds any, and a match is then found byte by byte.
#include <cstdint>
#include <cstring>

namespace kadmar::byte_words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;

// The eight bytes at `p`.
inline std::uint64_t at(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Marks the bytes below `n` (at most 0x80).
constexpr std::uint64_t below(std::uint64_t w, unsigned char n) {
    return (w - kOnes * n) & ~w & kTops;
}

// Marks the bytes equal to `c`.
constexpr std::uint64_t equal(std::uint64_t w, char c) {
    return below(w ^ (kOnes * static_cast<unsigned char>(c)), 1);
}

}  // namespace kadmar::byte_words
