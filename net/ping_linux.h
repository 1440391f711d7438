#pragma once
// The Linux echo requests' ICMP socket with its system calls and clock behind a class that tests
// replace: how they make the system refuse a send, drop a reply, or the process wake late.
#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "net/ping.h"

namespace kadmar {

// sendto() of one echo request on `fd`; errno tells why when it fails.
using SendTo =
    std::function<ssize_t(int fd, const void* data, std::size_t size, const sockaddr_in& to)>;

// What the socket echo asks of the system.
class EchoSocketCalls {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~EchoSocketCalls() = default;
    virtual Clock::time_point now() { return Clock::now(); }
    // Sets the socket up: arrival stamps and drop counts wanted.
    virtual void prepare(int fd);
    virtual ssize_t send_to(int fd, const void* data, std::size_t size, const sockaddr_in& to);
    // Waits until `fd` has something to read, or `until` at most.
    virtual void wait(int fd, Clock::time_point until);
    // One datagram taken without waiting (< 0: nothing, errno says why), with when it arrived by
    // now()'s clock, from the kernel's stamp (nullopt: not stamped).
    virtual ssize_t receive(int fd, std::uint8_t* buf, std::size_t size, sockaddr_in& from,
                            std::optional<Clock::time_point>& arrived);
    // How many packets the kernel dropped on the socket so far; nullopt where it does not tell.
    virtual std::optional<std::uint64_t> drops(int fd);

  private:
    std::optional<std::uint64_t> queue_overflows_;  // the last count the socket delivered
};

// Echo requests a socket sends a second at most: a /16 in about two thirds of a second, and
// the broadcasts asking for absent neighbours at some 7% of a 1 Gbit/s link's smallest frames
// (1 488 095 a second), so a scan leaves the office's network usable.
inline constexpr int kSendRate = 100000;
// How many may leave at once after a pause.
inline constexpr int kSendBurst = 64;

// What a socket's window of echo requests met on this machine.
struct EchoRoom {
    std::size_t in_flight = 0;
    // The neighbour table's hard limit (net.ipv4.neigh.default.gc_thresh3); nullopt where it
    // cannot be read (a network namespace shows none, though the table is the machine's).
    std::optional<long> neighbours;
    std::size_t send_buffer = 0, wanted_send_buffer = 0;  // bytes the socket got, and wanted
};

// The lines of `room` that bound the scan (Echo::limits), the pace's first.
std::vector<Text> echo_room_limits(const EchoRoom& room);

// The neighbour table's hard limit as its /proc file reads; nullopt for any other text.
std::optional<long> neighbour_limit(const std::string& text);

// How long the socket may refuse every send before the requests waiting for it count as refused.
inline constexpr std::chrono::milliseconds kSendPatience{10000};

// A datagram or raw ICMP socket's echo (other methods: nullptr; nullptr too where this process
// may not have that socket) whose sends go through `send_to`.
std::unique_ptr<Echo> socket_echo(IcmpMethod method, std::chrono::milliseconds timeout,
                                  SendTo send_to,
                                  std::chrono::milliseconds patience = kSendPatience);

// The socket echo on `fd` (taken over), whose every system call goes through `calls`; `raw`
// tells how its replies come (with their IP header).
std::unique_ptr<Echo> socket_echo_on(int fd, bool raw, std::chrono::milliseconds timeout,
                                     std::unique_ptr<EchoSocketCalls> calls,
                                     std::chrono::milliseconds patience = kSendPatience);

}  // namespace kadmar
