#pragma once
// The local date and time of a run, with the offset from UTC in force at that moment.
#include <optional>

#include "base/text.h"

namespace kadmar {

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int utc_offset_minutes = 0;  // east of Greenwich is positive
};

// Nothing when the system gives no time.
std::optional<LocalTime> read_local_time();

// ISO 8601 with the offset: "2026-12-25T10:17:03+03:00".
Text iso8601(const LocalTime& t);

}  // namespace kadmar
