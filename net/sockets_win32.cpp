// Windows Sockets 1.1, as the start-up checks expect it.
#include <winsock2.h>

#include "net/sockets.h"

namespace kadmar {
namespace {

class WinSockets final : public SocketFacts {
  public:
    SocketsStartup startup() override {
        WSADATA data{};
        if (WSAStartup(kSocketsVersion, &data) != 0) return {};
        return {true, data.wVersion, data.iMaxSockets};
    }
    bool cleanup() override { return WSACleanup() == 0; }
    HostName host_name() override {
        char buf[256] = {};
        if (gethostname(buf, 256) == SOCKET_ERROR) return {std::nullopt, WSAGetLastError()};
        return {std::string(buf, strnlen(buf, sizeof buf)), 0};
    }
    std::optional<std::vector<std::uint8_t>> lookup(const std::string& name) override {
        const hostent* h = gethostbyname(name.c_str());
        if (!h || !h->h_addr_list || !h->h_addr_list[0] || h->h_length <= 0) return std::nullopt;
        const auto* p = reinterpret_cast<const std::uint8_t*>(h->h_addr_list[0]);
        return std::vector<std::uint8_t>(p, p + h->h_length);
    }
};

}  // namespace

SocketFacts& system_sockets() {
    static WinSockets sockets;
    return sockets;
}

}  // namespace kadmar
