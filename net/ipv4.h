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
// A host-order address (first number highest) the same way: "10.0.0.1".
Text dotted(std::uint32_t address);

inline std::uint32_t host_order(const Ipv4& a) {
    return std::uint32_t{a[0]} << 24 | std::uint32_t{a[1]} << 16 | std::uint32_t{a[2]} << 8 | a[3];
}
inline Ipv4 from_host_order(std::uint32_t a) {
    return {static_cast<std::uint8_t>(a >> 24), static_cast<std::uint8_t>(a >> 16),
            static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a)};
}

// `count` host-order addresses from `first`, one after another.
struct Ipv4Range {
    std::uint32_t first = 0;
    std::int64_t count = 0;
    bool operator==(const Ipv4Range&) const = default;
};
// The host addresses of the network `address`/`bits` (0 to 32): all of a /31 (a point-to-point
// pair) and of a /32, else all but the network's own address and its broadcast.
Ipv4Range network_hosts(std::uint32_t address, int bits);

// The numeric forms the resolvers of both OSes take for an address: one to four numbers joined by
// ".", each decimal, octal after a leading 0 or hexadecimal after 0x; the last one fills the
// bytes that are left (a.b.c takes c as 16 bits, a.b takes b as 24, a alone is all 32). The
// whole text must be the address: no blanks, signs or anything after it. Other texts are host
// names.
std::optional<Ipv4> parse_dotted(TextView text);
// The first of the "."-separated parts of `text` that the rule above reads as octal and refuses
// for an 8 or a 9 ("08", "019"); empty when there is none.
TextView invalid_octal_part(TextView text);

}  // namespace kadmar
