// clang-format off
#include <winsock2.h>  // before anything that includes windows.h
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/system_dll_win32.h"
#include "net/datagrams.h"

namespace kadmar {
namespace {

class WinDatagrams final : public Datagrams {
  public:
    explicit WinDatagrams(SOCKET s) : s_(s) {}
    ~WinDatagrams() override {
        closesocket(s_);
        WSACleanup();
    }
    WinDatagrams(const WinDatagrams&) = delete;
    WinDatagrams& operator=(const WinDatagrams&) = delete;

    bool send(const Ipv4& to, std::uint16_t port, std::string_view bytes) override {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        std::memcpy(&a.sin_addr.s_addr, to.data(), 4);
        return sendto(s_, bytes.data(), static_cast<int>(bytes.size()), 0,
                      reinterpret_cast<sockaddr*>(&a), sizeof a) == static_cast<int>(bytes.size());
    }

    std::optional<Datagram> receive(Clock::time_point until) override {
        while (true) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(s_, &set);
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
            timeval wait{0, 0};
            if (left > 0) {
                wait.tv_sec = static_cast<long>(left / 1000000);
                wait.tv_usec = static_cast<long>(left % 1000000);
            }
            const int ready = select(0, &set, nullptr, nullptr, &wait);
            if (ready <= 0) {
                if (left <= 0 || ready < 0) return std::nullopt;
                continue;
            }
            char buf[1500];
            sockaddr_in a{};
            int len = sizeof a;
            const int got = recvfrom(s_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &len);
            // A port-unreachable answer to an earlier send fails one receive: go on.
            if (got < 0 || a.sin_family != AF_INET) {
                if (Clock::now() >= until) return std::nullopt;
                continue;
            }
            Datagram d;
            std::memcpy(d.from.data(), &a.sin_addr.s_addr, 4);
            d.port = ntohs(a.sin_port);
            d.bytes.assign(buf, static_cast<std::size_t>(got));
            return d;
        }
    }

  private:
    SOCKET s_;
};

}  // namespace

std::unique_ptr<Datagrams> open_datagrams() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return nullptr;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return nullptr;
    }
    return std::make_unique<WinDatagrams>(s);
}

std::vector<Ipv4> system_name_servers() {
    static const auto params =
        system_function<decltype(&GetNetworkParams)>(L"iphlpapi.dll", "GetNetworkParams");
    std::vector<Ipv4> out;
    if (!params) return out;
    ULONG size = 0;
    if (params(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return out;
    std::vector<unsigned char> buf(size);
    auto* info = reinterpret_cast<FIXED_INFO*>(buf.data());
    if (params(info, &size) != NO_ERROR) return out;
    for (const IP_ADDR_STRING* a = &info->DnsServerList; a && out.size() < 3; a = a->Next) {
        const unsigned long v = inet_addr(a->IpAddress.String);
        if (v == INADDR_NONE || v == 0) continue;
        Ipv4 b;
        std::memcpy(b.data(), &v, 4);
        out.push_back(b);
    }
    return out;
}

}  // namespace kadmar
