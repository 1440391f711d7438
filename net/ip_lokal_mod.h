#pragma once
// IP_LOKAL_MOD: the sockets start-up checks and the local IPv4 address as dotted text. The
// platform supplies the raw facts (SocketFacts); the checks, messages and clean-up rule live here.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/view.h"

namespace kadmar {

constexpr std::uint8_t FUN_Hi_Byte(std::uint32_t word) {
    return (word >> 8) & 255;
}
constexpr std::uint8_t FUN_Lo_Byte(std::uint32_t word) {
    return word & 255;
}

// Version 1.1 as the start-up takes it: major in the low byte, minor in the high byte.
inline constexpr std::uint16_t kSocketsVersion = 257;

// What the platform's sockets start-up reports.
struct SocketsStartup {
    bool ok = false;            // the start-up call succeeded
    std::uint16_t version = 0;  // agreed version, major in the low byte
    std::uint16_t max_sockets = 0;
};

// The own host name as the platform's narrow text, or the error code of the failed query.
struct HostName {
    std::optional<std::string> name;
    std::int32_t error = 0;
};

using Ipv4 = std::array<std::uint8_t, 4>;

class SocketFacts {
  public:
    virtual ~SocketFacts() = default;
    virtual SocketsStartup startup() = 0;
    virtual bool cleanup() = 0;  // false when the clean-up failed
    virtual HostName host_name() = 0;
    // The bytes of the first address the lookup of `name` gives; nullopt when it gives none.
    virtual std::optional<std::vector<std::uint8_t>> lookup(const std::string& name) = 0;
};

bool FUN_Sockets_Init(View& view, SocketFacts& facts);
void FUN_Sockets_Cleanup(View& view, SocketFacts& facts);
// The dotted local address, or the empty text after a message.
Text FUN_Local_IP(View& view, SocketFacts& facts);

// Each byte in decimal, joined by ".".
Text dotted(std::span<const std::uint8_t> bytes);

inline bool is_loopback(const Ipv4& a) {
    return a[0] == 127;
}

// The host's own address from its name's lookup: the first that is not loopback, else the
// address of the interface carrying the default route, else the lookup's first. Debian maps the
// host name to 127.0.1.1, which would make a useless scan prefix.
std::optional<Ipv4> pick_local_address(std::span<const Ipv4> lookup,
                                       const std::optional<Ipv4>& default_route);

}  // namespace kadmar
