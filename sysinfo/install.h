#pragma once
#include "app/collectors.h"

namespace kadmar {

// Fills the system-information slots (drives, identity and regional settings, screen, version,
// processor, memory, printer fonts, Windows directory) with this platform's collectors.
void install_sysinfo(Collectors& c, View& view, const CollectorOptions& options);

}  // namespace kadmar
