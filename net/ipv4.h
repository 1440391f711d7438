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

// The numeric forms the resolvers of both OSes take for an address: one to four numbers joined by
// ".", each decimal, octal after a leading 0 or hexadecimal after 0x; the last one fills the
// bytes that are left (a.b.c takes c as 16 bits, a.b takes b as 24, a alone is all 32). The
// whole text must be the address: no blanks, signs or anything after it. Other texts are host
// names.
std::optional<Ipv4> parse_dotted(TextView text);

}  // namespace kadmar
