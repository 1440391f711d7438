#pragma once
// How the default route's interface is read on Linux; apart from the reading so it can be tried
// on fixtures.
#include <optional>
#include <string>
#include <string_view>

namespace kadmar::linux_sockets {

// The interface of the default route (destination and mask 0, up) with the lowest metric, from
// a /proc/net/route text; the first such route wins a tie. Lines that do not parse are passed over.
std::optional<std::string> default_route_interface(std::string_view route_table);

// Whether the hosts line of an nsswitch.conf text asks the hosts file first (no hosts line:
// the C library asks a name server first).
bool hosts_file_first(std::string_view nsswitch);

// Whether a hosts file text gives `name` an IPv4 address, as its name or an alias; names compare
// without regard to ASCII case, as the C library compares them.
bool hosts_file_names(std::string_view hosts, std::string_view name);

}  // namespace kadmar::linux_sockets
