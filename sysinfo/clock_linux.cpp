/*
 * Breaks one reading of the system clock into local time and its UTC offset.
 */
#include <time.h>

#include "sysinfo/clock.h"

namespace kadmar {

std::optional<LocalTime> read_local_time() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    if (now == static_cast<time_t>(-1) || ::localtime_r(&now, &local) == nullptr)
        return std::nullopt;
    // tm_year counts from 1900, tm_mon from 0, and tm_gmtoff is in seconds: 10800 becomes 180.
    return LocalTime{local.tm_year + 1900,
                     local.tm_mon + 1,
                     local.tm_mday,
                     local.tm_hour,
                     local.tm_min,
                     local.tm_sec,
                     static_cast<int>(local.tm_gmtoff / 60)};
}

}  // namespace kadmar
