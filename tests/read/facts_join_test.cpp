// The facts lines joined to the runs of their report: by offset and hash, by hash where the
// report was copied, one line per run however alike the runs, none to a run without its line.
#include "read/facts_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/read_files.h"
#include "start/facts_run.h"

namespace kadmar {
namespace {

std::string line_for(std::uint64_t offset, std::string_view run, std::string_view facts,
                     std::optional<std::string> time = std::nullopt) {
    FactsLineParts parts;
    parts.facts = std::string(facts);
    parts.computer = "PC";
    parts.time = std::move(time);
    return facts_line(parts, offset, run);
}

TEST(FactsJoin, ByOffsetThenByHash) {
    const std::string a = "run A\r\n", b = "run B\r\n";
    // Two byte-identical runs at 0 and 7, then another; the lines in another order.
    const std::string file = line_for(14, b, R"({"n":3})") + line_for(7, a, R"({"n":2})") +
                             line_for(0, a, R"({"n":1})") + "garbage\n" +
                             line_for(99, "gone\r\n", R"({"n":4})");
    FactsJoin join(file);
    EXPECT_EQ(join.take(0, a), R"({"n":1})");
    EXPECT_EQ(join.take(7, a), R"({"n":2})");
    EXPECT_EQ(join.take(14, b), R"({"n":3})");
    EXPECT_EQ(join.take(21, b), std::nullopt);  // no line left: never another run's
    EXPECT_EQ(join.unjoined(), std::vector<std::size_t>{5});
    EXPECT_EQ(join.unreadable(), std::vector<std::size_t>{4});

    // The report copied elsewhere behind other bytes: the offsets differ, the hashes still join,
    // the first line of a hash first.
    FactsJoin copied(file);
    EXPECT_EQ(copied.take(1000, a), R"({"n":2})");
    EXPECT_EQ(copied.take(1007, a), R"({"n":1})");
}

TEST(FactsJoin, GivesTheLinesTime) {
    const std::string a = "run A\r\n", b = "run B\r\n";
    FactsJoin join(line_for(0, a, "{}", "2027-01-04T09:04:40+03:00") + line_for(7, b, "{}"));
    const auto first = join.take_line(0, a), second = join.take_line(7, b);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->time, "2027-01-04T09:04:40+03:00");
    EXPECT_EQ(second->time, std::nullopt);  // the line's time was null: the clock was not read
}

TEST(FactsJoin, RecordsOfAReportTakeTheirLines) {
    // Two runs of a real report layout; the facts line of the second is missing (a run ended
    // between its two writes).
    const std::string run =
        " ______________________ Сведения об организации______________________ \r\n"
        " Наименование Ромашка\r\n"
        " ____________________________________________________________________ \r\n";
    const std::string report = run + run;
    FactsJoin join(line_for(0, run, R"({"first":true})"));
    std::vector<FactsJoin*> joins{&join};
    std::string out;
    std::size_t at = 0;
    read_inventory(
        {[&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
            const std::size_t n = std::min<std::size_t>(size < 5 ? size : 5, report.size() - at);
            std::copy_n(report.data() + at, n, buffer);
            at += n;
            return n;
        }},
        [&](std::string_view bytes) {
            out += bytes;
            return true;
        },
        ReadOutput{}, joins);
    const auto first = out.find(R"("facts":{"first":true})");
    const auto second = out.find(R"("facts":null)");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_NE(out.find("no line of the facts file belongs to this run"), std::string::npos);
}

}  // namespace
}  // namespace kadmar
