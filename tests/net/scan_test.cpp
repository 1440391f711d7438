#include "net/scan.h"

#include <gtest/gtest.h>

#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/support/sources.h"
#include "ui/handlers.h"

namespace kadmar {
namespace {

using test::FakeEcho;
using test::FakeHost;
using test::FakeSockets;
using test::FakeView;

TEST(PrefixRule, FillsOnlyEmptyBoxes) {
    struct Case {
        Text ip, ip_end, local, want_ip, want_end;
    } cases[] = {
        {u"", u"", u"192.168.1.33", u"192.168.1.", u"10"},
        {u"10.0.0", u"", u"192.168.1.33", u"10.0.0", u"10"},  // a typed text stays
        {u" ", u" ", u"192.168.1.33", u" ", u" "},            // blanks are not empty
        {u"", u"0", u"192.168.1.33", u"192.168.1.", u"0"},
        {u"", u"", u"", u"", u"10"},  // no local address (socket failure)
        {u"", u"", u"10.1", u"", u"10"},
        {u"", u"", u"a.b.c.d.e", u"a.b.c.", u"10"},
    };
    for (const auto& c : cases) {
        FakeView v;
        v.texts[Control::IP] = c.ip;
        v.texts[Control::IP_END] = c.ip_end;
        prefix_rule(v, c.local);
        EXPECT_EQ(v.text(Control::IP), c.want_ip) << test::utf8(c.local);
        EXPECT_EQ(v.text(Control::IP_END), c.want_end) << test::utf8(c.local);
    }
}

TEST(ScanCount, ReadsANumberFromTheStart) {
    struct Case {
        Text text;
        // Empty means that the rounded value does not fit 32 bits, unlike the 0 for text without a
        // number. 2147483647.5 is such a case: the half goes to the even 2147483648, one above the
        // largest value.
        std::optional<std::int32_t> count;
    } cases[] = {
        {u"10", 10},
        {u"", 0},
        {u"abc", 0},
        {u"   ", 0},
        {u" 12", 12},
        {u"1 2", 12},  // blanks are skipped inside too
        {u"12abc", 12},
        {u"0", 0},
        {u"-3", -3},
        {u"+7", 7},
        {u"0010", 10},
        {u"2.5", 2},  // exact halves go to the even neighbour
        {u"3.5", 4},
        {u"0.5", 0},
        {u"2.50", 2},  // zeros after the 5 leave it an exact half
        {u"2.500000000000000000000", 2},
        {u"3.50", 4},
        {u"0.50", 0},
        {u"-2.50", -2},
        {u"-3.50", -4},
        {u"250e-2", 2},
        {u"2500E-3", 2},
        {u"25d-1", 2},  // the exponent may be written with D as well
        {u"0.25e1", 2},
        {u"0.050e1", 0},
        {u"2.5 0", 2},
        {u"2.5000001", 3},
        {u"2.501", 3},
        {u"2.51", 3},
        {u"2.4999", 2},
        {u".6", 1},
        {u"1e2", 100},
        {u"15E-1", 2},
        {u"1e", 1},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"2147483647.5", std::nullopt},
        {u"2147483648", std::nullopt},
        {u"99999999999999999999", std::nullopt},
        {u"1e99999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_count(c.text), c.count) << test::utf8(c.text);
}

// The scan against fake echo requests, the way the run calls it.
struct ScanCase {
    const char* what;
    Text ip, ip_end, local;
    std::set<Text> answering;
    int parallel;
    std::vector<Text> tried;
    std::vector<Text> lines;
    Text ip_after;
};

struct Scan {
    FakeHost host;
    FakeView view;
    FakeEcho echo;
    // Built from host and view, so it must be declared after them: members are initialised in the
    // order of their declaration.
    Report report{host, view, u"/r/"};
    int lookups = 0;

    // Splits the fake file at CR LF, which must end each line because the loop moves past the pair
    // to reach the next one. The flush makes this more than a read: asking writes out what the
    // report still holds.
    std::vector<Text> scan_lines() {
        std::vector<Text> out;
        report.flush();  // what the scan has gathered so far
        const Text& f = host.files[report.path()];
        for (std::size_t at = 0; at < f.size();) {
            const auto end = f.find(u"\r\n", at);
            out.push_back(f.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    // Fills the boxes before it calls FUN_IP, which reaches them through the report's view. The
    // echo is a separate pointer so that a test can pass null for a machine that may not send
    // requests. The expected values in the case are not looked at here.
    void run(const ScanCase& c, Echo* e) {
        view.texts[Control::IP] = c.ip;
        view.texts[Control::IP_END] = c.ip_end;
        echo.answering = c.answering;
        echo.lines_written = [this] { return scan_lines().size(); };
        FUN_IP(
            report,
            [&] {
                ++lookups;
                return c.local;
            },
            e, c.parallel);
    }
};

std::vector<Text> numbered(const Text& prefix, int from, int to) {
    std::vector<Text> out;
    for (int i = from; i <= to; ++i) out.push_back(prefix + decimal(i));
    return out;
}

// Prefix and number are joined as they are: 10.0.0 and 5 make 10.0.05, an empty prefix leaves the
// bare number, and 300 is tried like a smaller one. A count of 0 or below tries nothing but still
// leaves the filled prefix in the box.
TEST(Scan, TriesAscendingAndWritesAnsweringAscending) {
    const Text net = u"192.168.1.";
    std::vector<Text> to_300 = numbered(u"10.0.0.", 1, 300);
    const ScanCase cases[] = {
        {"prefix from the local address",
         u"",
         u"",
         u"192.168.1.33",
         {net + u"3", net + u"7"},
         256,
         numbered(net, 1, 10),
         {u" IP -  192.168.1.3", u" IP -  192.168.1.7"},
         net + u"10"},
        {"few in flight",
         u"",
         u"",
         u"192.168.1.33",
         {net + u"1", net + u"9", net + u"10"},
         3,
         numbered(net, 1, 10),
         {u" IP -  192.168.1.1", u" IP -  192.168.1.9", u" IP -  192.168.1.10"},
         net + u"10"},
        {"one after another",
         u"",
         u"4",
         u"192.168.1.33",
         {net + u"2"},
         1,
         numbered(net, 1, 4),
         {u" IP -  192.168.1.2"},
         net + u"4"},
        {"count 0", u"", u"0", u"192.168.1.33", {}, 256, {}, {}, net},
        {"negative count", u"", u"-5", u"192.168.1.33", {}, 256, {}, {}, net},
        {"no trailing dot",
         u"10.0.0",
         u"5",
         u"192.168.1.33",
         {u"10.0.05"},
         256,
         numbered(u"10.0.0", 1, 5),
         {u" IP -  10.0.05"},
         u"10.0.05"},
        {"no local address", u"", u"3", u"", {u"2"}, 256, numbered(u"", 1, 3), {u" IP -  2"}, u"3"},
        {"beyond 255",
         u"10.0.0.",
         u"300",
         u"",
         {u"10.0.0.300"},
         256,
         to_300,
         {u" IP -  10.0.0.300"},
         u"10.0.0.300"},
        {"apostrophe", u"a'b", u"1", u"", {u"a'b1"}, 256, {u"a'b1"}, {u" IP -  a'b1"}, u"a'b1"},
    };
    for (const auto& c : cases) {
        Scan s;
        // Seeded so that appending can be told from replacing: ten addresses must leave xx
        // followed by ten progress characters.
        s.view.texts[Control::Progress_1] = u"xx";
        s.run(c, &s.echo);
        EXPECT_EQ(s.echo.tried, c.tried) << c.what;
        EXPECT_EQ(s.scan_lines(), c.lines) << c.what;
        EXPECT_EQ(s.view.text(Control::IP), c.ip_after) << c.what;
        EXPECT_EQ(s.view.text(Control::Progress_1), u"xx" + Text(c.tried.size(), kProgressChar))
            << c.what;
        EXPECT_LE(s.echo.max_in_flight, static_cast<std::size_t>(c.parallel)) << c.what;
        EXPECT_TRUE(s.echo.in_flight.empty()) << c.what;
        EXPECT_EQ(s.lookups, 1) << c.what;
        EXPECT_TRUE(s.view.messages.empty()) << c.what;
        if (!c.tried.empty()) {
            EXPECT_GT(s.view.repaints, 0) << c.what;
        }
    }
}

// With room for one request, an answer is settled before the next address starts. Addresses 2, 3
// and 5 answer, so 3 starts with one line written, 4 and 5 with two, and 6 with three.
TEST(Scan, OneInFlightWritesEachLineBeforeTheNextAddress) {
    Scan s;
    s.run({"", u"10.1.1.", u"6", u"", {u"10.1.1.2", u"10.1.1.3", u"10.1.1.5"}, 1, {}, {}, u""},
          &s.echo);
    // Lines written when each address starts: those of the answering addresses below it.
    EXPECT_EQ(s.echo.lines_at_start, (std::vector<std::size_t>{0, 0, 1, 2, 2, 3}));
}

TEST(Scan, ManyInFlightStartEveryAddressBeforeAnyAnswer) {
    Scan s;
    s.run({"", u"10.1.1.", u"6", u"", {u"10.1.1.2"}, 256, {}, {}, u""}, &s.echo);
    EXPECT_EQ(s.echo.lines_at_start, std::vector<std::size_t>(6, 0));
    EXPECT_EQ(s.echo.max_in_flight, 6u);
}

TEST(Scan, ProgressGrowsWithoutCopyingWhatItHolds) {
    // Counts the characters handed to Progress_1, whole or in pieces: a scan that copied the
    // strip for each address would hand over n(n + 1) / 2 of them.
    struct CountingView : FakeView {
        void set_text(Control c, const Text& t) override {
            if (c == Control::Progress_1) handed += t.size();
            FakeView::set_text(c, t);
        }
        void append_text(Control c, TextView more) override {
            if (c == Control::Progress_1) handed += more.size();
            FakeView::append_text(c, more);
        }
        std::size_t handed = 0;
    };
    // Large enough to tell the two costs apart: copying would hand over 200010000 characters,
    // appending 20000.
    constexpr std::size_t kAddresses = 20000;
    FakeHost host;
    CountingView view;
    Report report(host, view, u"/r/");
    FakeEcho echo;
    view.texts[Control::IP] = u"10.0.";
    view.texts[Control::IP_END] = decimal(static_cast<std::uint64_t>(kAddresses));
    FUN_IP(
        report, [] { return Text(); }, &echo, 1);  // one at a time: a piece per address
    EXPECT_EQ(view.text(Control::Progress_1), Text(kAddresses, kProgressChar));
    EXPECT_EQ(view.handed, kAddresses);
}

// With a null echo the message comes once, not once per address, and the IP box and progress text
// still move through all three addresses. Nothing can answer, so the report gets no line.
TEST(Scan, NoEchoPermittedSaysSoAndStillWalksTheAddresses) {
    Scan s;
    s.run({"", u"10.1.1.", u"3", u"", {}, 256, {}, {}, u""}, nullptr);
    EXPECT_EQ(s.view.messages, std::vector<Text>{kNoEchoMessage});
    EXPECT_EQ(s.view.text(Control::Progress_1), Text(3, kProgressChar));
    EXPECT_EQ(s.view.text(Control::IP), u"10.1.1.3");
    EXPECT_TRUE(s.scan_lines().empty());
}

// 99999999999 is above 2147483647, the largest count that can be read, so the scan ends with a
// message before the first address and the box keeps its bare prefix.
TEST(Scan, CountBeyond32BitsTriesNothing) {
    Scan s;
    s.run({"", u"10.1.1.", u"99999999999", u"", {}, 256, {}, {}, u""}, &s.echo);
    EXPECT_EQ(s.view.messages, std::vector<Text>{kCountTooLargeMessage});
    EXPECT_TRUE(s.echo.tried.empty());
    EXPECT_EQ(s.view.text(Control::IP), u"10.1.1.");
}

TEST(Scan, UnderLoadSilentAddressesAreAskedOnceMore) {
    using E = test::ScriptedEcho;
    const Text n = u"10.2.2.";
    struct Case {
        const char* what;
        std::map<Text, std::vector<E::Outcome>> script;
        Text load_from;
        int parallel;
        std::vector<Text> lines;
        std::map<Text, std::size_t> asks;  // addresses asked more than once, and how often
        bool done;
        std::size_t messages;
    } cases[] = {
        {"a quiet scan asks each address once",
         {{n + u"2", {E::Silence, E::Answer}}, {n + u"4", {E::Answer}}},
         u"",
         8,
         {u" IP -  10.2.2.4"},
         {},
         true,
         0},
        {"load from the start: the silent ones again",
         {{n + u"2", {E::Silence, E::Answer}}, {n + u"4", {E::Answer}}},
         u"*",
         8,
         {u" IP -  10.2.2.2", u" IP -  10.2.2.4"},
         {{n + u"1", 2}, {n + u"2", 2}, {n + u"3", 2}, {n + u"5", 2}},
         true,
         0},
        {"load shown with the last reply: the held silences again",
         {{n + u"2", {E::Silence, E::Answer}}, {n + u"4", {E::Answer}}},
         n + u"1",
         8,
         {u" IP -  10.2.2.2", u" IP -  10.2.2.4"},
         {{n + u"1", 2}, {n + u"2", 2}, {n + u"3", 2}, {n + u"5", 2}},
         true,
         0},
        {"one at a time, load shown late: only what follows is asked again",
         {{n + u"4", {E::Silence, E::Answer}}, {n + u"5", {E::Silence, E::Answer}}},
         n + u"3",
         1,
         {u" IP -  10.2.2.4", u" IP -  10.2.2.5"},
         {{n + u"3", 2}, {n + u"4", 2}, {n + u"5", 2}},
         true,
         0},
        {"one at a time under load",
         {{n + u"2", {E::Silence, E::Answer}}, {n + u"4", {E::Answer}}},
         u"*",
         1,
         {u" IP -  10.2.2.2", u" IP -  10.2.2.4"},
         {{n + u"1", 2}, {n + u"2", 2}, {n + u"3", 2}, {n + u"5", 2}},
         true,
         0},
        {"an error is no silence: asked once",
         {{n + u"1", {E::Error}},
          {n + u"2", {E::Error}},
          {n + u"3", {E::Error}},
          {n + u"4", {E::Answer}},
          {n + u"5", {E::Error}}},
         u"*",
         8,
         {u" IP -  10.2.2.4"},
         {},
         true,
         0},
        {"a silence that cannot be vouched for is asked again, the others not",
         {{n + u"3", {E::Doubt, E::Answer}}, {n + u"4", {E::Answer}}},
         u"",
         8,
         {u" IP -  10.2.2.3", u" IP -  10.2.2.4"},
         {{n + u"3", 2}},
         true,
         0},
        {"asked again, still no silence to vouch for: not done",
         {{n + u"3", {E::Doubt}}, {n + u"4", {E::Answer}}},
         u"",
         8,
         {u" IP -  10.2.2.4"},
         {{n + u"3", 2}},
         false,
         0},
        {"one at a time, a second doubtful silence under load: not done",
         {{n + u"2", {E::Doubt}}, {n + u"4", {E::Answer}}},
         u"*",
         1,
         {u" IP -  10.2.2.4"},
         {{n + u"1", 2}, {n + u"2", 2}, {n + u"3", 2}, {n + u"5", 2}},
         false,
         0},
        {"a send refused for good says so",
         {{n + u"3", {E::Refused}}, {n + u"4", {E::Answer}}},
         u"",
         8,
         {u" IP -  10.2.2.4"},
         {},
         false,
         1},
    };
    for (const auto& c : cases) {
        FakeHost host;
        FakeView view;
        Report report(host, view, u"/r/");
        E echo;
        echo.script = c.script;
        echo.load_from = c.load_from;
        echo.ip = [&] { return view.text(Control::IP); };
        view.texts[Control::IP] = n;
        view.texts[Control::IP_END] = u"5";
        const bool done = FUN_IP(
            report, [] { return Text(); }, &echo, c.parallel);
        EXPECT_EQ(done, c.done) << c.what;
        std::vector<Text> lines;
        report.flush();
        const Text& f = host.files[report.path()];
        for (std::size_t at = 0; at < f.size();) {
            const auto end = f.find(u"\r\n", at);
            lines.push_back(f.substr(at, end - at));
            at = end + 2;
        }
        EXPECT_EQ(lines, c.lines) << c.what;
        std::map<Text, std::size_t> more;
        for (const auto& [a, k] : echo.asks)
            if (k > 1) more[a] = k;
        EXPECT_EQ(more, c.asks) << c.what;
        // An address asked again adds no progress character and leaves IP as it was.
        EXPECT_EQ(view.text(Control::Progress_1), Text(5, kProgressChar)) << c.what;
        EXPECT_EQ(view.text(Control::IP), n + u"5") << c.what;
        std::set<Text> seen;
        for (std::size_t i = 0; i < echo.tried.size(); ++i) {
            if (seen.insert(echo.tried[i]).second) {
                EXPECT_EQ(echo.ip_at_start[i], echo.tried[i]) << c.what;
            } else {
                EXPECT_EQ(echo.ip_at_start[i], i ? echo.ip_at_start[i - 1] : Text()) << c.what;
            }
        }
        EXPECT_LE(echo.max_in_flight, static_cast<std::size_t>(c.parallel)) << c.what;
        EXPECT_EQ(view.messages.size(), c.messages) << c.what;
        if (c.messages) {
            EXPECT_EQ(view.messages.front(), kRefusedMessage) << c.what;
        }
    }
}

// The click of Проверка2 through the form, with the real scan-box collector's logic.
TEST(ScanBox, TickFillsScanFieldsAndTicksProverka1) {
    struct Case {
        const char* what;
        Text ip, ip_end;
        bool start_ok;
        std::vector<int> ticks;  // the values Проверка2 is clicked into, in turn
        Text want_ip, want_end;
        // Counts starts of the sockets. Boxes that are already filled do not save the lookup, so
        // tick, untick, tick gives two. When the start fails there is no prefix to take and one
        // message appears, but the count is still filled with 10.
        int lookups;
        std::size_t messages;
    } cases[] = {
        {"tick", u"", u"", true, {1}, u"192.168.1.", u"10", 1, 0},
        {"typed prefix stays", u"10.9.8.", u"", true, {1}, u"10.9.8.", u"10", 1, 0},
        {"count stays", u"", u"3", true, {1}, u"192.168.1.", u"3", 1, 0},
        {"untick does nothing", u"", u"", true, {0}, u"", u"", 0, 0},
        {"tick untick tick", u"", u"", true, {1, 0, 1}, u"192.168.1.", u"10", 2, 0},
        {"sockets fail", u"", u"", false, {1}, u"", u"10", 1, 1},
    };
    for (const auto& c : cases) {
        FakeView view;
        FakeHost host;
        FakeSockets sockets;
        sockets.start.ok = c.start_ok;
        view.texts[Control::IP] = c.ip;
        view.texts[Control::IP_END] = c.ip_end;
        ReportSources sources = test::fixed_sources();
        sources.sockets = sockets;
        Форма1 form(view, host, sources);
        for (const int t : c.ticks) {
            // Set before the click, because the handler decides by the value it finds: 1 fills the
            // boxes, 0 does nothing.
            view.values[Control::Проверка2] = t;
            form.click(Control::Проверка2);
        }
        const bool ever_ticked = std::count(c.ticks.begin(), c.ticks.end(), 1) > 0;
        EXPECT_EQ(view.value(Control::Проверка1), ever_ticked ? 1 : 0) << c.what;
        EXPECT_EQ(view.text(Control::IP), c.want_ip) << c.what;
        EXPECT_EQ(view.text(Control::IP_END), c.want_end) << c.what;
        EXPECT_EQ(sockets.startups, c.lookups) << c.what;
        EXPECT_EQ(view.messages.size(), c.messages) << c.what;
    }
}

}  // namespace
}  // namespace kadmar
