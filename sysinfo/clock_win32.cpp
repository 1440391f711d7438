#include <windows.h>

#include "sysinfo/clock.h"

namespace kadmar {
namespace {

// 100 ns intervals since 1601.
long long ticks(const SYSTEMTIME& t) {
    FILETIME f;
    if (!SystemTimeToFileTime(&t, &f)) return 0;
    return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) |
                                  f.dwLowDateTime);
}

}  // namespace

std::optional<LocalTime> read_local_time() {
    // One reading of the clock, turned into local time by the rules in force for it; the
    // offset is the difference of the two.
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    utc.wMilliseconds = 0;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::nullopt;
    const long long difference = ticks(local) - ticks(utc);
    const int minutes = static_cast<int>(difference / (60LL * 10'000'000LL));
    return LocalTime{local.wYear,   local.wMonth,  local.wDay, local.wHour,
                     local.wMinute, local.wSecond, minutes};
}

}  // namespace kadmar
