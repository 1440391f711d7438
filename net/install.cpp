// The network slots are wired the same way on every platform; the sockets facts and the echo
// requests behind them are each platform's own.
#include "net/install.h"

#include "net/ping.h"
#include "net/scan.h"
#include "net/sockets.h"

namespace kadmar {

void install_net(Collectors& c, View& view, const CollectorOptions& options) {
    SocketFacts& sockets = system_sockets();
    c.local_ip = [&view, &sockets] { return FUN_Local_IP(view, sockets); };
    c.sockets_init = [&view, &sockets] { FUN_Sockets_Init(view, sockets); };
    c.scan_box = [&sockets](View& v) { scan_box(v, [&] { return FUN_Local_IP(v, sockets); }); };
    const int parallel = options.scan_parallel;
    c.scan = [&sockets, parallel](Report& r) {
        // The echo requests' sockets or handles live for one scan only.
        const auto echo = make_echo({});
        FUN_IP(
            r, [&] { return FUN_Local_IP(r.view(), sockets); }, echo.get(), parallel);
    };
}

}  // namespace kadmar
