#pragma once
#include "app/collectors.h"

namespace kadmar {

// Fills the network slots (local address, sockets start-up, scan, scan box) with this
// platform's collectors.
void install_net(Collectors& c, View& view, const CollectorOptions& options);

}  // namespace kadmar
