// The latest run of each machine, and the times of stamped runs it goes by.
#include "view/latest.h"

#include <gtest/gtest.h>

namespace kadmar {
namespace {

// The result is seconds since 1970 in UTC, the local time less its offset: 20:30 at -03:30 is
// 24:00 UTC, so 0. A space for the "T", a month 13, a "Z" for the offset and an empty text all
// give no value.
TEST(Latest, StampsAreInstantsWhateverTheirOffset) {
    const struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"1970-01-01T00:00:00+00:00", 0},
        {"1970-01-01T03:00:00+03:00", 0},
        {"1969-12-31T20:30:00-03:30", 0},
        {"2026-12-25T10:17:03+03:00", 1798183023},
        {"2000-02-29T12:00:00+00:00", 951825600},  // a leap day
        {"2026-12-25 10:17:03+03:00", std::nullopt},
        {"2026-13-01T00:00:00+00:00", std::nullopt},
        {"2026-12-25T10:17:03Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(stamp_seconds(c.text), c.seconds) << c.text;
}

InventoryRecord run_of(std::size_t run, const char* computer, std::optional<std::string> stamp) {
    InventoryRecord r;
    r.run = run;
    // Null leaves the name unset; a string must not be made from a null pointer.
    if (computer) r.system.computer_name = computer;
    r.stamped_at = std::move(stamp);
    return r;
}

TEST(Latest, TheLastRunByStampsWhereAllHaveOneElseTheLastRead) {
    // Names match whatever their case, and "(Not Known)" counts as no name. The order of the pairs
    // is checked too: PC-1 comes first although its run 3 was read last. In the offsets case 08:30
    // UTC is 11:30 at +03:00, later than 10:00, though the text sorts earlier. A single unstamped
    // run makes the machine fall back to reading order, and runs_seen still counts them all.
    const struct Case {
        const char* name;
        std::vector<InventoryRecord> runs;
        std::vector<std::pair<std::size_t, std::size_t>> latest;  // run, runs_seen
    } cases[] = {
        {"the last read",
         {run_of(1, "PC-1", {}), run_of(2, "PC-2", {}), run_of(3, "pc-1", {})},
         {{3, 2}, {2, 1}}},
        {"stamped: the newest, whatever the order read",
         {run_of(1, "PC-1", "2026-12-25T10:00:00+03:00"),
          run_of(2, "PC-1", "2026-12-24T10:00:00+03:00")},
         {{1, 2}}},
        {"stamped: the offsets counted",
         {run_of(1, "PC-1", "2026-12-25T10:00:00+03:00"),
          run_of(2, "PC-1", "2026-12-25T08:30:00+00:00")},
         {{2, 2}}},
        {"one run without a stamp: the last read",
         {run_of(1, "PC-1", "2026-12-25T10:00:00+03:00"), run_of(2, "PC-1", {}),
          run_of(3, "PC-1", "2026-12-24T10:00:00+03:00")},
         {{3, 3}}},
        {"runs that name no machine stand alone",
         {run_of(1, nullptr, {}), run_of(2, nullptr, {}), run_of(3, "(Not Known)", {})},
         {{1, 1}, {2, 1}, {3, 1}}},
    };
    for (const auto& c : cases) {
        LatestRuns latest;
        for (const auto& r : c.runs) latest.add(r);
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const auto& l : latest.take()) got.emplace_back(l.record.run, l.runs_seen);
        EXPECT_EQ(got, c.latest) << c.name;
    }
}

}  // namespace
}  // namespace kadmar
