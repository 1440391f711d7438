#pragma once
// The neighbour table: the MAC address the system learned for each address on a directly
// connected network. A host behind a router is reached through the router's MAC and has no
// entry of its own, so only the hosts of a connected network get one. The Linux table's text
// (/proc/net/arp) is parsed here, portably; each OS reads its own table (neighbours_<os>.cpp).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/ipv4.h"

namespace kadmar {

// Host-order address to MAC, "02:00:0a:fe:07:02" (lowercase, as the adapters' facts hold it).
using Neighbours = std::map<std::uint32_t, std::string>;

// /proc/net/arp: the complete Ethernet entries (flag 0x2) with a MAC that is not all zero.
Neighbours parse_proc_net_arp(std::string_view text);

// Six bytes as a MAC text; nullopt for another length and for all zeros (an incomplete entry).
std::optional<std::string> mac_text(std::span<const std::uint8_t> bytes);

// This machine's neighbour table now; empty where it cannot be read.
Neighbours read_neighbours();

}  // namespace kadmar
