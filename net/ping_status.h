#pragma once
// Ping_MOD: what one echo request's results mean, and the WMI query that asks for one.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"

namespace kadmar {

// The status of each result object of one echo request, in the order given: 0 answered, any
// other number or no value did not.
using PingStatuses = std::vector<std::optional<std::int32_t>>;

// Status codes as the Windows ping service gives them.
inline constexpr std::int32_t kPingSuccess = 0;
inline constexpr std::int32_t kPingTimedOut = 11010;
inline constexpr std::int32_t kPingGeneralFailure = 11050;

// The last object decides; none counts as not answering.
bool ping_answered(const PingStatuses& statuses);

inline constexpr char16_t kWmiMoniker[] = u"winmgmts:{impersonationLevel=impersonate}";
// SELECT of every property of Win32_PingStatus for `address`, quoted as a WQL string literal.
Text wql_ping_query(TextView address);

}  // namespace kadmar
