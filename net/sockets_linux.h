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

}  // namespace kadmar::linux_sockets
