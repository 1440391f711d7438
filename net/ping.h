#pragma once
// The echo requests of a scan, many in flight at once. The portable scan engine starts them in
// ascending order and collects what has finished; each platform sends them its own way
// (ping_linux.cpp, ping_win32.cpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "net/ping_status.h"

namespace kadmar {

inline constexpr std::chrono::milliseconds kEchoTimeout{1000};

struct EchoResult {
    std::uint32_t token;
    PingStatuses statuses;
    // The system refused to send the request for as long as the echo waited for it: the address
    // was never asked.
    bool refused = false;
    // A silence the echo cannot vouch for: what waited for the answer was kept from running
    // through much of its wait, so an answer may have come unseen.
    bool doubtful = false;
};

class Echo {
  public:
    virtual ~Echo() = default;
    // Starts one echo request for the address text; `token` comes back with its result. A text
    // that is not a numeric address is looked up as a host name first, within one time-out. A
    // request's time-out counts from when the system took it.
    virtual void start(std::uint32_t token, const Text& address) = 0;
    // Waits at most `most` and returns the requests finished by then. Every started request
    // comes back exactly once, at the latest shortly after its time-out (the system ping's: after
    // its own wait and a grace for a process that hangs; once load was met, that wait is longer).
    virtual std::vector<EchoResult> collect(std::chrono::milliseconds most) = 0;
    // Up to `in_flight` requests are about to be in flight at once: room is made for them where
    // the platform keeps it per socket.
    virtual void reserve(std::size_t /*in_flight*/) {}
    // What of the system bounds the requests in flight that reserve() made room for, one line
    // each for --verbose; empty where nothing is known to.
    virtual std::vector<Text> limits() const { return {}; }
    // Whether these requests met load so far: answers came late (after their time-out, or in
    // its second half), so a request given up as unanswered may have had an answer on its way.
    // A send the system refuses for a while is no such sign: it is sent later, and its time-out
    // starts then.
    virtual bool met_load() const { return false; }
    // Answers the system received for these requests and then dropped (its queue was full), so
    // far; nullopt where the system does not tell. A rise is also load (met_load).
    virtual std::optional<std::uint64_t> dropped() const { return std::nullopt; }
};

// How the echo requests leave the machine, where a platform has more than one way: on Linux a
// datagram or raw ICMP socket or the system ping, on Windows WMI's Win32_PingStatus or the ICMP
// API. A method the platform does not have gives no echo.
enum class IcmpMethod { Automatic, Datagram, Raw, Command, Wmi, IcmpApi };

struct EchoOptions {
    IcmpMethod method = IcmpMethod::Automatic;
    std::chrono::milliseconds timeout = kEchoTimeout;
};

// This platform's echo requests; nullptr when no way of sending them is permitted.
std::unique_ptr<Echo> make_echo(const EchoOptions& options);

}  // namespace kadmar
