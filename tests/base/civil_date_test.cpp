#include "base/civil_date.h"

#include <gtest/gtest.h>

namespace kadmar {
namespace {

// Both ways over the days that catch an off-by-one: the epoch, the day before it, leap days of
// a year divisible by 4, by 100 and by 400, and the turn of a year.
TEST(CivilDate, DaysAndDatesBothWays) {
    const struct {
        std::int64_t year;
        unsigned month, day;
        std::int64_t days;
    } cases[] = {
        {1970, 1, 1, 0},      {1969, 12, 31, -1},   {1899, 12, 30, -25569}, {2000, 2, 29, 11016},
        {1900, 3, 1, -25508}, {2024, 2, 29, 19782}, {2026, 12, 31, 20818},  {2027, 1, 1, 20819},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month;
        const CivilDate d = civil_from_days(c.days);
        EXPECT_EQ(d.year, c.year) << c.days;
        EXPECT_EQ(d.month, c.month) << c.days;
        EXPECT_EQ(d.day, c.day) << c.days;
    }
}

}  // namespace
}  // namespace kadmar
