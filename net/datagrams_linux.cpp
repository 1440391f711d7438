/*
 * Sends and receives datagrams over one IPv4 UDP socket, and reads the name servers from
 * /etc/resolv.conf. open_datagrams makes the socket and hands it to a LinuxDatagrams, which closes
 * it on destruction. The socket is not bound here: the kernel gives it a port at the first send,
 * so answers can come only after one.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/small_file_linux.h"
#include "net/datagrams.h"
#include "net/name_messages.h"

namespace kadmar {
namespace {

class LinuxDatagrams final : public Datagrams {
  public:
    explicit LinuxDatagrams(int fd) : fd_(fd) {}
    ~LinuxDatagrams() override { ::close(fd_); }
    // Two copies would close the same descriptor twice.
    LinuxDatagrams(const LinuxDatagrams&) = delete;
    LinuxDatagrams& operator=(const LinuxDatagrams&) = delete;

    bool send(const Ipv4& to, std::uint16_t port, std::string_view bytes) override {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        // The address bytes are already in network order and are copied as they are; only the port
        // needs htons.
        std::memcpy(&a.sin_addr.s_addr, to.data(), 4);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a),
                        sizeof a) == static_cast<ssize_t>(bytes.size());
    }

    // Reads before it looks at the clock, so a datagram already waiting is returned even when
    // until has passed.
    std::optional<Datagram> receive(Clock::time_point until) override {
        while (true) {
            char buf[1500];
            sockaddr_in a{};
            socklen_t len = sizeof a;
            const ssize_t got = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&a), &len);
            // A length of 0 is a valid empty datagram, not an end of the stream.
            if (got >= 0 && a.sin_family == AF_INET) {
                Datagram d;
                std::memcpy(d.from.data(), &a.sin_addr.s_addr, 4);
                d.port = ntohs(a.sin_port);
                d.bytes.assign(buf, static_cast<std::size_t>(got));
                return d;
            }
            if (got < 0 && errno == EINTR) continue;
            // Nothing waiting and any other error than EINTR both lead here, so an error does not
            // end the wait before the deadline.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            // Waits about a second at most and then looks again, which also keeps the value within
            // an int. The added millisecond makes up for the fraction cut off: with 2.7 ms left,
            // left is 2 and poll waits 3. Its result is not needed, as the next turn reads and
            // checks the clock anyway.
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)) + 1);
        }
    }

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<Datagrams> open_datagrams() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return std::make_unique<LinuxDatagrams>(fd);
}

std::vector<Ipv4> system_name_servers() {
    auto servers = name_messages::name_servers(read_small_file("/etc/resolv.conf"));
    // The resolver's own rule: no server named is the local one.
    if (servers.empty()) servers.push_back({127, 0, 0, 1});
    return servers;
}

}  // namespace kadmar
