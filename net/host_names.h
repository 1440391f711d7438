#pragma once
// --names: what a scan finds out about the hosts that answered its echo requests, after the
// sweep and within one bound: the reverse-DNS name, the NetBIOS name and workgroup (one
// node-status request each), the MAC from the neighbour table and its maker from the IEEE
// register. Every request goes out at once on one UDP socket; what has not come by the bound
// stays unknown.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bounded.h"
#include "net/datagrams.h"
#include "net/ipv4.h"
#include "net/maker_register.h"
#include "net/neighbours.h"

namespace kadmar {

struct HostNames {
    Ipv4 address{};
    std::optional<std::string> name;       // PTR
    std::optional<std::string> netbios;    // the machine's NetBIOS name
    std::optional<std::string> workgroup;  // its workgroup or domain
    std::optional<std::string> mac;        // only on a directly connected network
    std::optional<std::string> maker;      // the MAC's, from the register
    bool operator==(const HostNames&) const = default;
};

struct HostNameSources {
    std::function<std::unique_ptr<Datagrams>()> open = open_datagrams;
    std::function<std::vector<Ipv4>()> name_servers = system_name_servers;
    std::function<Neighbours()> neighbours = read_neighbours;
    std::function<std::optional<std::string>(const std::string& mac)> maker = mac_maker;
    // The clock the bound is measured by; the socket's waits take it too.
    std::function<Datagrams::Clock::time_point()> now = Datagrams::Clock::now;
    std::uint16_t dns_port = 53, netbios_port = 137;
    std::uint16_t first_id = 0;  // the first query's id, one more for each after it
    // The makers are found on a worker (the register's first reading takes a while); where none
    // can be had, here.
    WorkerStart start = start_worker;
};

// The whole of the lookups, from the first request to the last answer taken.
inline constexpr std::chrono::milliseconds kNamesBound{800};
// How long the MAC register's first reading is waited for, from the names' start: a file of
// this machine, read on a worker during the sweep, which a busy machine may not have finished.
inline constexpr std::chrono::milliseconds kMakersBound{5000};
// When the names not come yet are asked of the next name server (the same one where there is
// one only): once, at this share of the bound.
inline constexpr double kNamesRetryAt = 0.4;

// One entry per host, in the order given.
std::vector<HostNames> name_hosts(const std::vector<Ipv4>& hosts, const HostNameSources& sources,
                                  std::chrono::milliseconds bound = kNamesBound);

}  // namespace kadmar
