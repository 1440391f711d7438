// The whole report of one run on a made-up machine, byte for byte against a golden file. Set
// KADMAR_UPDATE_GOLDEN=1 to write the file anew after a deliberate change of format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/support/machines.h"

namespace kadmar {
namespace {

TEST(GoldenReport, WholeRunOnAFixedMachine) {
    test::Machine m(test::golden_machine());
    const std::string report = test::utf8(m.run(u"D:\\Отчёты", u'\\', true));
    const std::string golden = std::string(KADMAR_TEST_DATA) + "/report.golden";
    if (std::getenv("KADMAR_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << report;
    EXPECT_EQ(report, test::read_file(golden));
    EXPECT_EQ(m.view.messages, std::vector<Text>{u"Создан файл D:\\Отчёты\\Informations.txt"});
    EXPECT_EQ(m.host.opened, std::vector<Text>{u"C:\\WINDOWS|D:\\Отчёты\\Informations.txt"});
}

// With a facts file beside it the report is the same bytes; the facts line is made from exactly
// those bytes and the offset they went to, and appended under the same lock right after them.
TEST(GoldenReport, FactsBesideLeaveTheReportAsItIs) {
    test::Machine m(test::golden_machine());
    const Text folder = u"D:\\Отчёты";
    const Text earlier = u"an earlier run\r\n";
    m.host.files[folder + u"\\" + kReportFileName] = earlier;
    std::vector<std::pair<std::optional<std::uint64_t>, std::string>> asked;
    Text named;
    int written = 0, drive_reads = 0;
    std::size_t drives_given = 0;
    m.prepare = [&](ReportSources s) {
        // The facts take the run's own reading of the drives: a slow drive is waited for once.
        s.drives = [&, read = s.drives] {
            ++drive_reads;
            return read();
        };
        s.facts = [&](const Text& path, const std::vector<DriveFacts>& drives) {
            named = path;
            drives_given = drives.size();
            return RunFacts{"{}",
                            [&](std::optional<std::uint64_t> offset, std::string_view bytes) {
                                asked.emplace_back(offset, std::string(bytes));
                                return std::string("{\"line\":1}\n");
                            },
                            [&] { ++written; }};
        };
        return s;
    };
    const std::string report = test::utf8(m.run(folder, u'\\', true));
    const std::string golden = test::read_file(std::string(KADMAR_TEST_DATA) + "/report.golden");
    EXPECT_EQ(report, test::utf8(earlier) + golden);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, test::utf8(earlier).size());
    EXPECT_EQ(asked[0].second, golden);
    EXPECT_EQ(m.host.files[folder + u"\\" + kFactsFileName], u"{\"line\":1}\n");
    EXPECT_EQ(named, folder + u"\\" + kFactsFileName);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(drive_reads, 1);
    EXPECT_EQ(drives_given, test::golden_machine().drives.size());
    const std::vector<Text> in_order = {u"lock", u"write", u"write", u"unlock"};
    EXPECT_TRUE(std::search(m.host.events.begin(), m.host.events.end(), in_order.begin(),
                            in_order.end()) != m.host.events.end());
}

// A report that could not be written gets no facts line: a line always has its report.
TEST(GoldenReport, NoFactsLineWithoutItsReport) {
    test::Machine m(test::golden_machine());
    bool asked = false, written = false;
    m.prepare = [&](ReportSources s) {
        s.facts = [&](const Text&, const std::vector<DriveFacts>&) {
            return RunFacts{"{}",
                            [&](std::optional<std::uint64_t>, std::string_view) {
                                asked = true;
                                return std::string("{}\n");
                            },
                            [&] { written = true; }};
        };
        return s;
    };
    m.run(u"/readonly/share", u'/');
    EXPECT_FALSE(asked);
    EXPECT_FALSE(written);
    EXPECT_EQ(m.host.files.count(Text(u"/readonly/share/") + kFactsFileName), 0u);
}

}  // namespace
}  // namespace kadmar
