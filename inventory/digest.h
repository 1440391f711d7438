#pragma once
// A 64-bit hash of bytes, to recognise a run or a file's first and last bytes again: not a
// defence against anyone forging a collision, only against chance (one in 2^64 per pair).
#include <cstdint>
#include <string_view>

namespace kadmar {

std::uint64_t digest(std::string_view bytes, std::uint64_t seed = 0);
// The hash of a sequence: fold each part's hash in, in order.
std::uint64_t digest_combine(std::uint64_t so_far, std::uint64_t next);

}  // namespace kadmar
