#pragma once
// The Linux echo requests' ICMP socket with its sends handed to a function of the caller's: how
// tests make the system refuse a send.
#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "net/ping.h"

namespace kadmar {

// sendto() of one echo request on `fd`; errno tells why when it fails.
using SendTo =
    std::function<ssize_t(int fd, const void* data, std::size_t size, const sockaddr_in& to)>;

// How long the socket may refuse every send before the requests waiting for it count as refused.
inline constexpr std::chrono::milliseconds kSendPatience{10000};

// A datagram or raw ICMP socket's echo (other methods: nullptr; nullptr too where this process
// may not have that socket) whose sends go through `send_to`.
std::unique_ptr<Echo> socket_echo(IcmpMethod method, std::chrono::milliseconds timeout,
                                  SendTo send_to,
                                  std::chrono::milliseconds patience = kSendPatience);

}  // namespace kadmar
