// Sockets on Linux. There is no start-up: it always succeeds, at version 2.2, with as many sockets
// as the process may open files. The host entry is getaddrinfo's IPv4 answer.
#include "net/sockets_linux.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/small_file_linux.h"
#include "net/sockets.h"

namespace kadmar {
namespace {

Ipv4 to_bytes(const in_addr& a) {
    Ipv4 out;
    std::memcpy(out.data(), &a.s_addr, 4);  // network order: first number first
    return out;
}

// The interface's first IPv4 address, asked of that interface alone: a listing of every
// interface (getifaddrs) is two netlink dumps with the statistics of each link, which on a host
// of many containers costs more than the whole rest of a run.
std::optional<Ipv4> default_route_address() {
    const auto iface = linux_sockets::default_route_interface(read_small_file("/proc/net/route"));
    if (!iface || iface->size() >= IFNAMSIZ) return std::nullopt;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    ifreq request{};
    std::memcpy(request.ifr_name, iface->c_str(), iface->size() + 1);
    std::optional<Ipv4> found;
    if (ioctl(fd, SIOCGIFADDR, &request) == 0 && request.ifr_addr.sa_family == AF_INET)
        found = to_bytes(reinterpret_cast<const sockaddr_in*>(&request.ifr_addr)->sin_addr);
    close(fd);
    return found;
}

SocketsStartup startup() {
    rlimit files{};
    std::uint16_t count = 0;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0)
        count = files.rlim_cur > 65535 ? 65535 : static_cast<std::uint16_t>(files.rlim_cur);
    return {true, 0x0202, count};
}

HostName host_name() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return {std::nullopt, errno};
    return {std::string(buf), 0};
}

std::optional<HostAddresses> lookup(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address
    addrinfo* res = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) return std::nullopt;
    HostAddresses found;
    for (const addrinfo* a = res; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        const Ipv4 b = to_bytes(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
        found.emplace_back(b.begin(), b.end());
    }
    freeaddrinfo(res);
    return found;
}

}  // namespace

namespace linux_sockets {

std::optional<std::string> default_route_interface(std::string_view route_table) {
    std::optional<std::string> best;
    long best_metric = 0;
    bool header = true;
    while (!route_table.empty()) {
        const auto end = std::min(route_table.find('\n'), route_table.size());
        std::string_view line = route_table.substr(0, end);
        route_table.remove_prefix(std::min(end + 1, route_table.size()));
        if (std::exchange(header, false)) continue;
        // Iface Destination Gateway Flags RefCnt Use Metric Mask, parted by blanks and tabs.
        std::string_view f[8];
        std::size_t got = 0;
        for (; got < 8; ++got) {
            const auto b = line.find_first_not_of(" \t");
            if (b == std::string_view::npos) break;
            line.remove_prefix(b);
            const auto e = std::min(line.find_first_of(" \t"), line.size());
            f[got] = line.substr(0, e);
            line.remove_prefix(e);
        }
        if (got < 8) continue;
        const unsigned long flags = std::strtoul(std::string(f[3]).c_str(), nullptr, 16);
        constexpr unsigned long kRouteUp = 0x1;
        if (f[1] != "00000000" || f[7] != "00000000" || !(flags & kRouteUp)) continue;
        const long m = std::strtol(std::string(f[6]).c_str(), nullptr, 10);
        if (!best || m < best_metric) {
            best = std::string(f[0]);
            best_metric = m;
        }
    }
    return best;
}

namespace {

// The text's lines, each without its comment, as blank-parted words.
template <class F>
void for_each_line_words(std::string_view text, F&& f) {
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> words;
        while (true) {
            const auto b = line.find_first_not_of(" \t\r");
            if (b == std::string_view::npos) break;
            line.remove_prefix(b);
            const auto e = std::min(line.find_first_of(" \t\r"), line.size());
            words.push_back(line.substr(0, e));
            line.remove_prefix(e);
        }
        if (!words.empty()) f(words);
    }
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

}  // namespace

bool hosts_file_first(std::string_view nsswitch) {
    bool first = false;
    for_each_line_words(nsswitch, [&](const std::vector<std::string_view>& w) {
        // "hosts:" and its sources; the last hosts line is the one the C library takes.
        if (w[0] == "hosts:")
            first = w.size() > 1 && w[1] == "files";
        else if (w[0] == "hosts" && w.size() > 1 && w[1] == ":")
            first = w.size() > 2 && w[2] == "files";
        else if (w[0].starts_with("hosts:") && w[0].size() > 6)
            first = w[0].substr(6) == "files";
    });
    return first;
}

bool hosts_file_names(std::string_view hosts, std::string_view name) {
    bool found = false;
    for_each_line_words(hosts, [&](const std::vector<std::string_view>& w) {
        in_addr a{};
        if (found || w.size() < 2 || inet_pton(AF_INET, std::string(w[0]).c_str(), &a) != 1) return;
        found = std::any_of(w.begin() + 1, w.end(),
                            [&](std::string_view n) { return same_name(n, name); });
    });
    return !name.empty() && found;
}

}  // namespace linux_sockets

std::optional<Ipv4> resolve_ipv4(const std::string& name) {
    const auto entry = lookup(name);
    if (!entry || entry->empty()) return std::nullopt;
    Ipv4 a;
    std::copy(entry->front().begin(), entry->front().end(), a.begin());
    return a;
}

SocketFacts system_sockets() {
    SocketFacts facts{startup, [] { return true; }, host_name, lookup, default_route_address};
    facts.answered_here = [](const std::string& name) {
        // A cache daemon is asked before the files, and may not answer.
        return ::access("/var/run/nscd/socket", F_OK) != 0 &&
               linux_sockets::hosts_file_first(read_small_file("/etc/nsswitch.conf")) &&
               linux_sockets::hosts_file_names(read_small_file("/etc/hosts"), name);
    };
    return facts;
}

}  // namespace kadmar
