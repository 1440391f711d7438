/*
 * Builds the set by passing one Collectors through the sysinfo installer, then the net installer.
 */
#include "app/collectors.h"

#include "net/install.h"
#include "sysinfo/install.h"

namespace kadmar {

Collectors platform_collectors(View& view, const CollectorOptions& options) {
    Collectors c;
    install_sysinfo(c, view, options);
    install_net(c, view, options);
    return c;
}

}  // namespace kadmar
