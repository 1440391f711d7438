// The scan against the lab that lab_scan.sh builds: run by that script inside the scanner's
// network namespace, skipped anywhere else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "net/local_address.h"
#include "net/ping.h"
#include "net/scan.h"
#include "net/sockets.h"
#include "report/writer.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

// An unset variable gives nullopt, while one that is set but empty still counts as present.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(Lab, ScanListsExactlyTheAnsweringHostsInOrder) {
    // All four values are needed together; with one unset the test skips before it builds an echo
    // or touches the network.
    const auto prefix = env("KADMAR_LAB_PREFIX"), count = env("KADMAR_LAB_COUNT"),
               answers = env("KADMAR_LAB_ANSWERS"), parallel = env("KADMAR_LAB_PARALLEL");
    if (!prefix || !count || !answers || !parallel)
        GTEST_SKIP() << "runs inside the lab of tests/net/lab_scan.sh";
    std::vector<Text> want;
    std::istringstream list(*answers);
    for (std::string n; std::getline(list, n, ',');)
        want.push_back(u" IP -  " + from_utf8(*prefix + n));

    test::FakeView view;
    test::FakeHost host;
    Report report(host, view, u"/lab/");
    view.texts[Control::IP] = from_utf8(*prefix);
    view.texts[Control::IP_END] = from_utf8(*count);
    const auto echo = make_echo({});
    ASSERT_TRUE(echo);
    FUN_IP(
        report, [&] { return FUN_Local_IP(view, system_sockets()); }, echo.get(),
        std::stoi(*parallel));

    std::vector<Text> lines;
    // The report has to be flushed before its text is read back from the fake host's files.
    report.flush();
    std::istringstream file(test::utf8(host.files[report.path()]));
    for (std::string l; std::getline(file, l);)
        lines.push_back(from_utf8(l.substr(0, l.size() - 1)));
    EXPECT_EQ(lines, want);
    EXPECT_EQ(view.text(Control::Progress_1), Text(std::stoul(*count), kProgressChar));
    // The IP box ends on the last address tried: prefix "10.9.0." and count "20" leave 10.9.0.20.
    EXPECT_EQ(view.text(Control::IP), from_utf8(*prefix + *count));
    EXPECT_GT(view.repaints, 0);
    EXPECT_TRUE(view.messages.empty());
}

TEST(Lab, TextsThatAreNoAddressNeverAnswer) {
    if (!env("KADMAR_LAB_PREFIX")) GTEST_SKIP() << "runs inside the lab of tests/net/lab_scan.sh";
    const Text prefix = from_utf8(*env("KADMAR_LAB_PREFIX"));
    const Text texts[] = {u"host7",  prefix + u"300", prefix + u"2'", u"-c1",
                          u"--help", u"1.2.3.4 -c 9", u"..."};
    for (const auto method : {IcmpMethod::Datagram, IcmpMethod::Raw, IcmpMethod::Command}) {
        auto echo = make_echo({method, kEchoTimeout});
        if (!echo) continue;
        // Tokens count up from 0 in the order of the texts, so a reply's token is also its index
        // into them.
        std::uint32_t token = 0;
        for (const auto& t : texts) echo->start(token++, t);
        std::size_t back = 0;
        // Stops once every text has come back, or after 100 rounds of up to 100 ms, so a lost
        // reply fails the count below instead of hanging the test.
        for (int round = 0; round < 100 && back < std::size(texts); ++round)
            for (const auto& r : echo->collect(std::chrono::milliseconds(100))) {
                ++back;
                EXPECT_FALSE(ping_answered(r.statuses)) << test::utf8(texts[r.token]);
            }
        EXPECT_EQ(back, std::size(texts)) << static_cast<int>(method);
    }
}

}  // namespace
}  // namespace kadmar
