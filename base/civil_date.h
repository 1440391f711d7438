#pragma once
// Days since 1970-01-01 and proleptic Gregorian dates, both ways (H. Hinnant's algorithms), for
// the times the program writes and compares without the C library's time zone.
#include <cstdint>

namespace kadmar {

struct CivilDate {
    std::int64_t year;
    unsigned month, day;  // 1-12, 1-31
};

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
CivilDate civil_from_days(std::int64_t days);

}  // namespace kadmar
