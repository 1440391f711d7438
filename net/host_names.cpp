#include "net/host_names.h"

#include <algorithm>
#include <map>

#include "net/name_messages.h"

namespace kadmar {
namespace {

using Clock = Datagrams::Clock;
namespace m = name_messages;

// Sends between takes of what has come, so that the socket's queue never holds many answers.
constexpr std::size_t kSendsBetweenTakes = 16;

enum class Asked { Waiting, Failed, Done };

struct Lookup {
    const std::vector<Ipv4>& hosts;
    const HostNameSources& s;
    std::vector<HostNames>& out;
    Datagrams& socket;
    std::vector<Ipv4> servers;
    std::vector<Asked> ptr, nbstat;
    std::map<std::uint32_t, std::size_t> by_address;  // host order to its first index
    std::size_t open = 0;                             // requests not yet answered for good
    Ipv4 ptr_server{};                                // the server asked now

    std::uint16_t ptr_id(std::size_t i) const { return static_cast<std::uint16_t>(s.first_id + i); }
    std::uint16_t nbstat_id(std::size_t i) const {
        return static_cast<std::uint16_t>(s.first_id + hosts.size() + i);
    }

    void settle(std::vector<Asked>& v, std::size_t i, Asked a) {
        if (v[i] == Asked::Waiting && a != Asked::Waiting) --open;
        if (v[i] == Asked::Failed && a == Asked::Waiting) ++open;
        v[i] = a;
    }

    void take(const Datagram& d) {
        const auto id = m::message_id(d.bytes);
        if (!id) return;
        if (d.port == s.netbios_port) {
            const auto at = by_address.find(host_order(d.from));
            if (at == by_address.end()) return;
            const std::size_t i = at->second;
            if (nbstat[i] != Asked::Waiting || nbstat_id(i) != *id) return;
            if (const auto status = m::parse_node_status(d.bytes, *id)) {
                out[i].netbios = status->name;
                out[i].workgroup = status->workgroup;
                settle(nbstat, i, Asked::Done);
            }
            return;
        }
        if (d.port != s.dns_port ||
            std::find(servers.begin(), servers.end(), d.from) == servers.end())
            return;
        // Every host whose query had this id (more than one only past 65536 queries).
        const std::size_t first = static_cast<std::uint16_t>(*id - s.first_id);
        for (std::size_t i = first; i < hosts.size(); i += 65536) {
            if (ptr[i] != Asked::Waiting) continue;
            const auto answer = m::parse_ptr_answer(d.bytes, *id, hosts[i]);
            if (!answer) continue;
            if (answer->kind == m::PtrAnswer::Kind::Name) out[i].name = answer->name;
            settle(ptr, i,
                   answer->kind == m::PtrAnswer::Kind::Failed ? Asked::Failed : Asked::Done);
            return;
        }
    }

    // Takes what has come, waiting until `until` at most, and stops early once nothing is open.
    void take_until(Clock::time_point until) {
        while (open > 0) {
            auto d = socket.receive(until);
            if (!d) return;
            take(*d);
            if (s.now() >= until) {
                // Whatever is queued already still counts.
                while (auto more = socket.receive(until)) take(*more);
                return;
            }
        }
    }

    // Sends what `send` makes for each host still in `v`'s state `state`, taking answers between;
    // stops at `until`.
    template <class Send>
    void send_all(std::vector<Asked>& v, Asked state, Clock::time_point until, Send send) {
        std::size_t sent = 0;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (v[i] != state) continue;
            if (!send(i)) {
                if (v[i] == Asked::Waiting) settle(v, i, Asked::Done);  // the system refused it
                continue;
            }
            if (++sent % kSendsBetweenTakes == 0) {
                take_until(s.now());
                if (s.now() >= until) return;
            }
        }
    }
};

}  // namespace

std::vector<HostNames> name_hosts(const std::vector<Ipv4>& hosts, const HostNameSources& s,
                                  std::chrono::milliseconds bound) {
    const auto start = s.now();
    const auto end = start + bound;
    std::vector<HostNames> out(hosts.size());
    const Neighbours neighbours = s.neighbours ? s.neighbours() : Neighbours{};
    std::vector<std::string> macs;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        out[i].address = hosts[i];
        const auto mac = neighbours.find(host_order(hosts[i]));
        if (mac == neighbours.end()) continue;
        out[i].mac = mac->second;
        macs.push_back(mac->second);
    }
    // The makers on a worker while the answers come: the register's first reading takes a while.
    using Makers = std::vector<std::optional<std::string>>;
    auto find_makers = [macs, maker = s.maker] {
        Makers found;
        for (const auto& mac : macs) found.push_back(maker ? maker(mac) : std::nullopt);
        return found;
    };
    std::optional<Pending<Makers>> makers;
    std::optional<Makers> makers_here;
    if (!macs.empty() && s.maker) {
        makers = Pending<Makers>::start(find_makers, s.start);
        if (!makers) makers_here = find_makers();
    }
    auto put_makers = [&] {
        if (makers) {
            // The register is a file of this machine, no lookup: its reading has a bound of its
            // own, measured by the bound's clock.
            const auto left = start + std::max<Clock::duration>(bound, kMakersBound) - s.now();
            makers->wait_until(Clock::now() + std::max(left, Clock::duration::zero()));
            makers_here = makers->answer();
        }
        if (!makers_here) return;
        std::size_t k = 0;
        for (auto& h : out)
            if (h.mac && k < makers_here->size()) h.maker = (*makers_here)[k++];
    };
    const auto socket = hosts.empty() || !s.open ? nullptr : s.open();
    if (!socket) {
        put_makers();
        return out;
    }
    Lookup l{hosts, s,  out, *socket, s.name_servers ? s.name_servers() : std::vector<Ipv4>{},
             {},    {}, {},  0,       {}};
    l.ptr.assign(hosts.size(), l.servers.empty() ? Asked::Done : Asked::Waiting);
    l.nbstat.assign(hosts.size(), Asked::Waiting);
    l.open = hosts.size() * (l.servers.empty() ? 1 : 2);
    for (std::size_t i = hosts.size(); i-- > 0;) l.by_address[host_order(hosts[i])] = i;
    // The same address twice is asked once.
    for (std::size_t i = 0; i < hosts.size(); ++i)
        if (l.by_address[host_order(hosts[i])] != i) {
            l.settle(l.ptr, i, Asked::Done);
            l.settle(l.nbstat, i, Asked::Done);
        }

    if (!l.servers.empty()) {
        l.ptr_server = l.servers[0];
        l.send_all(l.ptr, Asked::Waiting, end, [&](std::size_t i) {
            return socket->send(l.ptr_server, s.dns_port, m::ptr_query(l.ptr_id(i), hosts[i]));
        });
    }
    l.send_all(l.nbstat, Asked::Waiting, end, [&](std::size_t i) {
        return socket->send(hosts[i], s.netbios_port, m::node_status_request(l.nbstat_id(i)));
    });
    const auto retry = start + std::chrono::duration_cast<Clock::duration>(bound * kNamesRetryAt);
    l.take_until(std::min(retry, end));
    if (!l.servers.empty() && s.now() < end) {
        // The names not come, or failed, are asked of the next server (once).
        l.ptr_server = l.servers[1 % l.servers.size()];
        for (std::size_t i = 0; i < hosts.size(); ++i)
            if (l.ptr[i] == Asked::Failed) l.settle(l.ptr, i, Asked::Waiting);
        l.send_all(l.ptr, Asked::Waiting, end, [&](std::size_t i) {
            return socket->send(l.ptr_server, s.dns_port, m::ptr_query(l.ptr_id(i), hosts[i]));
        });
    }
    l.take_until(end);
    // What was not settled comes out unknown; a node's late answer is no half answer.
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (l.by_address[host_order(hosts[i])] == i) continue;
        out[i] = out[l.by_address[host_order(hosts[i])]];
    }
    put_makers();
    return out;
}

}  // namespace kadmar
