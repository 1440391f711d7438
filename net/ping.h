#pragma once
// The echo requests of a scan, many in flight at once. The portable scan engine starts them in
// ascending order and collects what has finished; each platform sends them its own way
// (ping_linux.cpp, ping_win32.cpp).
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/ping_status.h"

namespace kadmar {

inline constexpr std::chrono::milliseconds kEchoTimeout{1000};

struct EchoResult {
    std::uint32_t token;
    PingStatuses statuses;
};

class Echo {
  public:
    virtual ~Echo() = default;
    // Starts one echo request for the address text; `token` comes back with its result. A text
    // that is not a dotted address is looked up as a host name within the same time-out.
    virtual void start(std::uint32_t token, const Text& address) = 0;
    // Waits at most `most` and returns the requests finished by then. Every started request
    // comes back exactly once, at the latest shortly after its time-out.
    virtual std::vector<EchoResult> collect(std::chrono::milliseconds most) = 0;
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
