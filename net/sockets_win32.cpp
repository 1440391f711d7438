// Windows Sockets 1.1, as the start-up checks expect it; the host entry is gethostbyname's.
// clang-format off
#include <winsock2.h>  // before anything that includes windows.h
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <cstring>

#include "base/system_dll_win32.h"
#include "net/sockets.h"

namespace kadmar {
namespace {

// The address of the interface that carries the default route with the lowest metric.
std::optional<Ipv4> default_route_address() {
    static const auto forward_table =
        system_function<decltype(&GetIpForwardTable)>(L"iphlpapi.dll", "GetIpForwardTable");
    static const auto addr_table =
        system_function<decltype(&GetIpAddrTable)>(L"iphlpapi.dll", "GetIpAddrTable");
    if (!forward_table || !addr_table) return std::nullopt;
    ULONG size = 0;
    if (forward_table(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::vector<unsigned char> routes_buf(size);
    auto* routes = reinterpret_cast<MIB_IPFORWARDTABLE*>(routes_buf.data());
    if (forward_table(routes, &size, FALSE) != NO_ERROR) return std::nullopt;
    std::optional<DWORD> index;
    DWORD metric = 0;
    for (DWORD i = 0; i < routes->dwNumEntries; ++i) {
        const MIB_IPFORWARDROW& r = routes->table[i];
        if (r.dwForwardDest != 0 || r.dwForwardMask != 0) continue;
        if (!index || r.dwForwardMetric1 < metric) {
            index = r.dwForwardIfIndex;
            metric = r.dwForwardMetric1;
        }
    }
    if (!index) return std::nullopt;
    size = 0;
    if (addr_table(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::vector<unsigned char> addrs_buf(size);
    auto* addrs = reinterpret_cast<MIB_IPADDRTABLE*>(addrs_buf.data());
    if (addr_table(addrs, &size, FALSE) != NO_ERROR) return std::nullopt;
    for (DWORD i = 0; i < addrs->dwNumEntries; ++i) {
        if (addrs->table[i].dwIndex != *index || addrs->table[i].dwAddr == 0) continue;
        Ipv4 out;
        std::memcpy(out.data(), &addrs->table[i].dwAddr, 4);  // network order
        return out;
    }
    return std::nullopt;
}

SocketsStartup startup() {
    WSADATA data{};
    if (WSAStartup(kSocketsVersion, &data) != 0) return {};
    return {true, data.wVersion, data.iMaxSockets};
}

HostName host_name() {
    char buf[256] = {};
    if (gethostname(buf, 256) == SOCKET_ERROR) return {std::nullopt, WSAGetLastError()};
    return {std::string(buf, strnlen(buf, sizeof buf)), 0};
}

std::optional<HostAddresses> lookup(const std::string& name) {
    // Asked on a worker that may outlive the caller's start-up and clean-up: it holds the
    // sockets for itself.
    WSADATA data{};
    if (WSAStartup(kSocketsVersion, &data) != 0) return std::nullopt;
    std::optional<HostAddresses> found;
    const hostent* h = gethostbyname(name.c_str());  // the thread's own entry
    if (h && h->h_addr_list && h->h_addr_list[0] && h->h_length > 0) {
        found.emplace();
        for (char** a = h->h_addr_list; *a && found->size() < 64; ++a) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(*a);
            found->emplace_back(bytes, bytes + h->h_length);
        }
    }
    WSACleanup();
    return found;
}

}  // namespace

std::optional<Ipv4> resolve_ipv4(const std::string& name) {
    // The lookup thread starts the sockets for itself: the scan's own start-up may be over.
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    std::optional<Ipv4> a;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &res) == 0) {
        if (res && res->ai_family == AF_INET) {
            Ipv4 b;
            std::memcpy(b.data(), &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, 4);
            a = b;
        }
        freeaddrinfo(res);
    }
    WSACleanup();
    return a;
}

SocketFacts system_sockets() {
    return {startup, [] { return WSACleanup() == 0; }, host_name, lookup, default_route_address};
}

}  // namespace kadmar
