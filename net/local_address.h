#pragma once
// IP_LOKAL_MOD: the sockets start-up checks and the local IPv4 address as dotted text. The
// platform supplies the raw facts (SocketFacts); the checks, messages, the choice of the local
// address and the clean-up rule live here.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/bounded.h"
#include "base/view.h"
#include "net/sockets.h"

namespace kadmar {

constexpr std::uint8_t FUN_Hi_Byte(std::uint32_t word) {
    return (word >> 8) & 255;
}
constexpr std::uint8_t FUN_Lo_Byte(std::uint32_t word) {
    return word & 255;
}

bool FUN_Sockets_Init(View& view, const SocketFacts& facts);
void FUN_Sockets_Cleanup(View& view, const SocketFacts& facts);
inline constexpr std::chrono::milliseconds kLookupBound{1000};

// The own host name's lookup, asked once for a whole run: the first asker waits for it
// kLookupBound at most, the window repainting meanwhile; every later asker takes what the first
// got, the lack of an answer included, without asking or waiting again. So a resolver that does
// not answer costs a run one bound, however often the run needs its address.
class HostLookupOnce {
  public:
    HostLookupOnce() = default;
    // The lookup of `name` asked now, on a worker, for the first asker of that name to take
    // (waiting for it kLookupBound at most from when it asks): the resolver's time overlaps
    // the rest of the run. Where no worker can be had, the first asker asks as without it.
    HostLookupOnce(const SocketFacts& facts, std::string name);
    std::optional<HostAddresses> get(View& view, const SocketFacts& facts, const std::string& name);

  private:
    std::optional<std::pair<std::string, std::optional<HostAddresses>>> settled_;
    std::optional<std::pair<std::string, Pending<std::optional<HostAddresses>>>> early_;
};

// The dotted local address, or the empty text after a message. The host name's lookup is waited
// for kLookupBound at most (a resolver that does not answer costs 10 s and more); one that has
// not answered by then counts as failed. With `once`, the lookup is the one of its run; without,
// it is asked anew.
Text FUN_Local_IP(View& view, const SocketFacts& facts, HostLookupOnce* once = nullptr);

// The host's own address from its name's lookup: the first that is not loopback, else the
// address of the interface carrying the default route (asked only then), else the lookup's
// first. Debian maps the host name to 127.0.1.1, which would make a useless scan prefix.
std::optional<Ipv4> pick_local_address(std::span<const Ipv4> lookup,
                                       const std::function<std::optional<Ipv4>()>& default_route);

}  // namespace kadmar
