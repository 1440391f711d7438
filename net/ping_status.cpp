/*
 * Reduces an echo's statuses to one verdict and spells the WMI query.
 */
#include "net/ping_status.h"

namespace kadmar {

bool ping_answered(const PingStatuses& statuses) {
    bool answered = false;
    for (const auto& s : statuses) answered = s && *s == kPingSuccess;
    return answered;
}

Text wql_ping_query(TextView address) {
    Text q = u"SELECT * FROM Win32_PingStatus WHERE Address = '";
    for (const char16_t ch : address) {
        // A bare quote would end the literal early, so a'b becomes a\'b.
        if (ch == u'\\' || ch == u'\'') q += u'\\';
        q += ch;
    }
    return q + u"'";
}

}  // namespace kadmar
