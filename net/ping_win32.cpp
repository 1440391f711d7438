// The Windows echo requests (ICMP API, with WMI's Win32_PingStatus) come with the Windows facts;
// until then no way of sending them is offered.
#include "net/ping.h"

namespace kadmar {

std::unique_ptr<Echo> make_echo(const EchoOptions&) {
    return nullptr;
}

}  // namespace kadmar
