#pragma once
// One UDP socket for the names of a scan's hosts: datagrams sent to many addresses and the
// answers taken as they come, never longer than a deadline (datagrams_<os>.cpp).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/ipv4.h"

namespace kadmar {

struct Datagram {
    Ipv4 from{};
    std::uint16_t port = 0;
    std::string bytes;
};

class Datagrams {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~Datagrams() = default;
    // False when the system did not take it.
    virtual bool send(const Ipv4& to, std::uint16_t port, std::string_view bytes) = 0;
    // The next datagram that came, waiting until `until` at most; nullopt when none came by then.
    virtual std::optional<Datagram> receive(Clock::time_point until) = 0;
};

// A socket on any local port; nullptr when the system gives none.
std::unique_ptr<Datagrams> open_datagrams();

// The name servers this machine's resolver asks (Linux: /etc/resolv.conf, 127.0.0.1 when it
// names none; Windows: the adapters' DNS servers), IPv4 only.
std::vector<Ipv4> system_name_servers();

}  // namespace kadmar
