#pragma once
// An IPv4 address as its four bytes, first number first, and its dotted text.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/text.h"

namespace kadmar {

using Ipv4 = std::array<std::uint8_t, 4>;

inline bool is_loopback(const Ipv4& a) {
    return a[0] == 127;
}

// Each byte in decimal, joined by ".".
Text dotted(std::span<const std::uint8_t> bytes);

// Four decimal numbers from 0 to 255 joined by "."; nothing else (no blanks, signs, leading
// zeros or fewer parts). Other texts are host names.
std::optional<Ipv4> parse_dotted(TextView text);

}  // namespace kadmar
