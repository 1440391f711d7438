#pragma once
// An adapter's addresses, one source per adapter of lines "ADDRESS/PREFIX ORIGIN", ORIGIN being
// "dhcp", "static" or "-" (not told): written by the fetchers from what the system's calls give
// (Linux's netlink, Windows' adapters' API), so that a capture holds them as text.
#include <cstdint>
#include <string>
#include <string_view>

#include "facts/machine_facts.h"

namespace kadmar::facts {

// Linux: "netlink/addresses/<interface name>".
inline constexpr std::string_view kLinuxAddresses = "netlink/addresses";

std::string address_line(std::string_view address, unsigned prefix, std::string_view origin);
// The addresses into the adapter: IPv4 and IPv6 by the form of each address, and DHCP when any
// IPv4 address came from it, static when every one was set by hand.
void apply_addresses(std::string_view lines, Adapter& into);
// The same lines, each address replaced by one of the documentation ranges (192.0.2.0/24,
// 2001:db8::/32) numbered in order; the prefix lengths and origins kept.
std::string masked_addresses(std::string_view lines);

}  // namespace kadmar::facts
