#pragma once
// This platform's sockets as raw facts: the start-up, the own host name, a host entry's
// addresses and the default route's address (sockets_linux.cpp, sockets_win32.cpp). Which
// address counts as the local one is decided in local_address.cpp.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bounded.h"
#include "net/ipv4.h"

namespace kadmar {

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

// The addresses of a host entry in its own order, each as its bytes (four for IPv4).
using HostAddresses = std::vector<std::vector<std::uint8_t>>;

struct SocketFacts {
    std::function<SocketsStartup()> startup;
    std::function<bool()> cleanup;  // false when the clean-up failed
    std::function<HostName()> host_name;
    // The host entry of `name`; nullopt when the lookup gives none. Asked on a worker that may
    // be left behind: it needs nothing of the caller's.
    std::function<std::optional<HostAddresses>(const std::string& name)> lookup;
    // The address of the interface carrying the default route with the lowest metric.
    std::function<std::optional<Ipv4>()> default_route;
    // What the wait for the lookup is measured in; tests hand in a clock of their own.
    const WaitClock* clock = &steady_wait_clock();
    // Whether the lookup of `name` is answered from this machine's own files at once, asking no
    // name server and no cache daemon: then it is asked in place, as a worker would cost more
    // than it saves. Null: not known, so always asked on a worker.
    std::function<bool(const std::string& name)> answered_here = nullptr;
};

SocketFacts system_sockets();

// The first IPv4 address the platform's resolver gives for a host name, or nullopt; for the
// echo requests' lookups, which run on threads of their own.
std::optional<Ipv4> resolve_ipv4(const std::string& name);

}  // namespace kadmar
