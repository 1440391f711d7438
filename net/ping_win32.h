#pragma once
// What the Windows echo decides once per scan: whether WMI's Win32_PingStatus can be used.
#include <chrono>

#include "net/ping.h"

namespace kadmar {

enum class WmiPing {
    Works,         // the class gave a result object for the loopback address
    ClassMissing,  // no such class, or no result object at all (as under Wine)
    Unavailable,   // COM or WMI could not be reached, or the query failed otherwise
};

// Asks Win32_PingStatus once about 127.0.0.1, waiting at most `most`.
WmiPing probe_wmi_ping(std::chrono::milliseconds most);

}  // namespace kadmar
