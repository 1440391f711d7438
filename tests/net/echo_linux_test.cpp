// The Linux echo requests and sockets facts against this machine. Only loopback addresses and
// names that /etc/hosts or the checks settle are used, so nothing leaves the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "net/ipv4.h"
#include "net/local_address.h"
#include "net/ping.h"
#include "net/ping_linux.h"
#include "net/scan.h"
#include "net/sockets.h"
#include "net/sockets_linux.h"
#include "report/writer.h"
#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

// Whether /etc/hosts names `name`: any other name would be asked of a name server.
bool in_etc_hosts(const std::string& name) {
    // If the file cannot be opened, the first getline fails and the answer is false, so callers
    // leave the name out.
    std::ifstream hosts("/etc/hosts");
    for (std::string line; std::getline(hosts, line);) {
        // Without a '#', find returns npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string w;
        words >> w;  // the address
        // The words after the address are the host name and its aliases; the comparison is exact,
        // including case.
        while (words >> w)
            if (w == name) return true;
    }
    return false;
}

// Collects until every one of `tokens` came back, each exactly once; bounded in rounds.
std::map<std::uint32_t, bool> collect_all(Echo& echo, std::size_t tokens) {
    // Running out of rounds is no failure here: the map is simply smaller than `tokens`, so
    // callers must check its size.
    std::map<std::uint32_t, bool> got;
    for (int round = 0; round < 100 && got.size() < tokens; ++round)
        for (const auto& r : echo.collect(std::chrono::milliseconds(100))) {
            // Checked before the assignment below, which would hide a repeat by overwriting the
            // first result. EXPECT is used because ASSERT cannot return from a function with a
            // result.
            EXPECT_EQ(got.count(r.token), 0u) << "token " << r.token << " came back twice";
            got[r.token] = ping_answered(r.statuses);
        }
    return got;
}

TEST(EchoLinux, EveryPermittedMethodAnswersLoopbackOnly) {
    const struct {
        IcmpMethod method;
        const char* name;
    } methods[] = {{IcmpMethod::Datagram, "datagram socket"},
                   {IcmpMethod::Raw, "raw socket"},
                   {IcmpMethod::Command, "system ping"}};
    struct Target {
        Text text;
        bool answers;
    };
    // Empty text and text with blanks can reach no host, yet each must still come back, as
    // unanswered, or collect_all would fall short.
    std::vector<Target> targets = {
        {u"127.0.0.1", true},  {u"127.0.0.2", true},  {u"", false},
        {u"two words", false}, {u"tab\there", false},
    };
    if (in_etc_hosts("localhost")) targets.push_back({u"localhost", true});
    int tried = 0;
    for (const auto& m : methods) {
        auto echo = make_echo({m.method, kEchoTimeout});
        // A null echo means that this process may not use the method, which is no failure as long
        // as another one can be tried.
        if (!echo) {
            std::cout << "[ INFO ] " << m.name << " not permitted here\n";
            continue;
        }
        ++tried;
        // Tokens count up from 100 in the order of `targets`; the second pass restarts at 100 and
        // so pairs each result with its target.
        std::uint32_t token = 100;
        for (const auto& t : targets) echo->start(token++, t.text);
        const auto got = collect_all(*echo, targets.size());
        // Stops here on a shortfall, since got.at below throws for a token that never came back.
        ASSERT_EQ(got.size(), targets.size()) << m.name;
        token = 100;
        for (const auto& t : targets)
            EXPECT_EQ(got.at(token++), t.answers) << m.name << ": " << test::utf8(t.text);
    }
    if (tried == 0) GTEST_SKIP() << "no ICMP method is permitted to this process";
}

// Puts a function that fails by script in place of the real send, then checks what comes back. A
// passing shortage or another probe's error must lead to another try and an answer; a shortage
// that never ends must be reported as refused; EPERM comes back unanswered but not as refused.
TEST(EchoLinux, ASendTheSystemRefusesIsSentLaterOrSaidToBeRefused) {
    struct Case {
        const char* what;
        std::vector<int> errors;  // what the first sends fail with, in turn
        bool forever;             // then every send fails with the last of them
        bool answered, refused;
    } cases[] = {
        {"no room in the send buffer", {EAGAIN, EAGAIN, EAGAIN}, false, true, false},
        {"no buffers for the packet", {ENOBUFS, ENOBUFS}, false, true, false},
        {"both, in turn", {ENOBUFS, EAGAIN, ENOBUFS}, false, true, false},
        {"an earlier probe's ICMP error", {EHOSTUNREACH}, false, true, false},
        {"refused for good", {ENOBUFS}, true, false, true},
        {"not permitted", {EPERM}, false, false, false},
    };
    int tried = 0;
    for (const auto method : {IcmpMethod::Datagram, IcmpMethod::Raw}) {
        for (const auto& c : cases) {
            std::size_t calls = 0;
            // Holds `calls` and `c` by reference, so both must outlive the echo; they do, as the
            // echo is declared after them and destroyed first.
            const SendTo refusing = [&](int fd, const void* data, std::size_t size,
                                        const sockaddr_in& to) -> ssize_t {
                const std::size_t n = calls++;
                // With {ENOBUFS, EAGAIN, ENOBUFS}, calls 0 to 2 fail in that order and call 3
                // reaches the real sendto. With `forever`, the index stays at the last error and
                // no call gets through.
                if (n < c.errors.size() || (c.forever && !c.errors.empty())) {
                    errno = c.errors[std::min(n, c.errors.size() - 1)];
                    return -1;
                }
                return sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            };
            auto echo = socket_echo(method, kEchoTimeout, refusing, std::chrono::milliseconds(300));
            // The method is the same for all the cases, so one refusal settles the rest and the
            // loop moves on to the next method.
            if (!echo) break;  // this socket is not permitted here
            ++tried;
            echo->start(7, u"127.0.0.1");
            std::vector<EchoResult> back;
            for (int round = 0; round < 50 && back.empty(); ++round)
                back = echo->collect(std::chrono::milliseconds(100));
            // Must be an ASSERT: the checks below read back[0].
            ASSERT_EQ(back.size(), 1u) << c.what;
            EXPECT_EQ(back[0].token, 7u) << c.what;
            EXPECT_EQ(ping_answered(back[0].statuses), c.answered) << c.what;
            EXPECT_EQ(back[0].refused, c.refused) << c.what;
            // An answer needs one send beyond the scripted failures: three errors mean at least
            // four calls. Without an answer the failures alone are enough, so EPERM needs just one
            // call.
            EXPECT_GT(calls, c.errors.size() - (c.answered ? 0 : 1)) << c.what;
            EXPECT_FALSE(echo->met_load()) << c.what;  // a quick answer shows no load
        }
    }
    if (tried == 0) GTEST_SKIP() << "no ICMP socket is permitted to this process";
}

// Hosts that answer by a script, on a clock of the test's: each ask of an address is answered
// after a given time, or dropped by the kernel on arrival, or not at all (the last outcome
// repeats); the process wakes `gap` late from every wait, as one not scheduled for a while.
class ScriptedNet final : public EchoSocketCalls {
  public:
    struct Ask {
        std::optional<std::chrono::milliseconds> after;  // when the answer arrives; none: silent
        bool dropped = false;                            // the kernel drops it on arrival
    };
    // Outcomes by dotted address, the n-th for the n-th ask. An address with no entry stays
    // silent.
    std::map<std::string, std::vector<Ask>> script;
    std::chrono::milliseconds gap{0};
    // Silent addresses are counted too, so a test can tell "asked and silent" from "never asked".
    std::map<std::string, std::size_t> asks;
    std::vector<Clock::time_point> sent_at;  // each request's moment of leaving

    // Time moves only in wait(), so requests sent between two waits carry the same moment, and no
    // test here really sleeps.
    Clock::time_point now() override { return clock_; }
    void prepare(int) override {}
    // Sends nothing: it looks up the outcome for this address and, unless that is silence, queues
    // the reply for receive() to hand over once the clock has reached its arrival.
    ssize_t send_to(int, const void* data, std::size_t size, const sockaddr_in& to) override {
        sent_at.push_back(clock_);
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &to.sin_addr, dotted, sizeof dotted);
        // operator[] adds an empty list for an unknown address, which the check below takes as
        // silence.
        const auto& outcomes = script[dotted];
        const std::size_t n = asks[dotted]++;
        // Reports the full size as sent, because a silent host is no send error and must not set
        // off the handling of refused sends.
        if (outcomes.empty()) return static_cast<ssize_t>(size);
        // With {dropped, in_time}, ask 0 is dropped and each later ask is answered after 100 ms.
        const Ask& a = outcomes[std::min(n, outcomes.size() - 1)];
        if (!a.after) return static_cast<ssize_t>(size);
        // The reply starts as a copy of the request, so whatever the sender put in to recognise
        // its answer comes back unchanged.
        Packet p{clock_ + *a.after, a.dropped, to.sin_addr,
                 std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(data),
                                           static_cast<const std::uint8_t*>(data) + size)};
        p.bytes[0] = 0;  // an echo reply
        // Inserting before the first later arrival keeps the queue sorted, with equal arrivals in
        // the order sent. wait() and receive() rely on this when they look from the front.
        const auto at = std::find_if(arriving_.begin(), arriving_.end(),
                                     [&](const Packet& q) { return q.arrives > p.arrives; });
        arriving_.insert(at, std::move(p));
        return static_cast<ssize_t>(size);
    }
    // Moves the clock to the first deliverable packet or to `until`, whichever is earlier, and
    // then adds the gap. From 0 with an answer due at 100 ms, `until` at 1000 ms and a gap of 4000
    // ms, it wakes at 4100 ms.
    void wait(int, Clock::time_point until) override {
        // A dropped packet never reaches the socket, so it must not end the wait; the first one
        // not dropped is the earliest.
        for (const auto& p : arriving_)
            if (!p.dropped) {
                until = std::min(until, p.arrives);
                break;
            }
        // A packet may have been due before now; max keeps the clock from running backwards.
        clock_ = std::max(clock_, until) + gap;
    }
    ssize_t receive(int, std::uint8_t* buf, std::size_t size, sockaddr_in& from,
                    std::optional<Clock::time_point>& arrived) override {
        // Packets still in the future stay queued. Dropped ones are counted and passed over, so
        // the caller learns of them only through drops().
        while (!arriving_.empty() && arriving_.front().arrives <= clock_) {
            Packet p = std::move(arriving_.front());
            arriving_.pop_front();
            if (p.dropped) {
                ++drops_;
                continue;
            }
            std::memcpy(buf, p.bytes.data(), std::min(size, p.bytes.size()));
            from.sin_family = AF_INET;
            from.sin_addr = p.from;
            // The arrival time, not the current clock: after a late wake-up this is the only sign
            // that the answer came in time.
            arrived = p.arrives;
            return static_cast<ssize_t>(p.bytes.size());
        }
        // Nothing due yet looks as it does on a non-blocking socket.
        errno = EAGAIN;
        return -1;
    }
    // drops_ grows only when receive() reaches a dropped packet, so one that is due but still
    // queued is added here.
    std::optional<std::uint64_t> drops(int) override {
        for (const auto& p : arriving_)
            if (p.dropped && p.arrives <= clock_) return drops_ + 1;  // counted as it arrives
        return drops_;
    }

  private:
    struct Packet {
        Clock::time_point arrives;
        bool dropped;
        in_addr from;
        std::vector<std::uint8_t> bytes;
    };
    // Starts well past the epoch, so no moment in a test equals a default-constructed time_point.
    Clock::time_point clock_{std::chrono::hours(1)};
    std::deque<Packet> arriving_;
    std::uint64_t drops_ = 0;
};

TEST(EchoLinux, AnAnswerCountsByItsArrivalNotByWhenItIsRead) {
    using std::chrono::milliseconds;
    using Ask = ScriptedNet::Ask;
    // These names hold only while kEchoTimeout is above 700 ms and at most 1400 ms: 700 ms must
    // fall in its second half and 1500 ms after its end. Changing the time-out means changing
    // these delays.
    const Ask in_time{milliseconds(100)}, second_half{milliseconds(700)},
        too_late{milliseconds(1500)}, dropped{milliseconds(100), true};
    struct Case {
        const char* what;
        std::vector<Ask> asks_of_2;  // 10.9.0.2's outcomes; .1 and .3 are silent
        milliseconds gap;
        int parallel;
        bool found;                               // 10.9.0.2 listed
        // Compared as a whole map, so asking an address outside the range fails the case just as a
        // wrong count does.
        std::map<std::string, std::size_t> asks;  // how often each address was asked
        // What FUN_IP must return; false goes with exactly one note to the user.
        bool done;
    } cases[] = {
        {"stamped in time, read 3 s after its time-out",
         {in_time},
         milliseconds(4000),
         8,
         true,
         {{"10.9.0.1", 1}, {"10.9.0.2", 1}, {"10.9.0.3", 1}},
         true},
        {"stamped in time, read at once",
         {in_time},
         milliseconds(0),
         8,
         true,
         {{"10.9.0.1", 1}, {"10.9.0.2", 1}, {"10.9.0.3", 1}},
         true},
        {"stamped in the second half: the silent asked again",
         {second_half},
         milliseconds(4000),
         8,
         true,
         {{"10.9.0.1", 2}, {"10.9.0.2", 1}, {"10.9.0.3", 2}},
         true},
        {"stamped after its time-out, read 3 s after it",
         {too_late},
         milliseconds(4000),
         8,
         false,
         {{"10.9.0.1", 2}, {"10.9.0.2", 2}, {"10.9.0.3", 2}},
         true},
        {"stamped after its time-out, nothing else out",
         {too_late},
         milliseconds(0),
         8,
         false,
         {{"10.9.0.1", 1}, {"10.9.0.2", 1}, {"10.9.0.3", 1}},
         true},
        {"dropped, then answered when asked again",
         {dropped, in_time},
         milliseconds(0),
         8,
         true,
         {{"10.9.0.1", 2}, {"10.9.0.2", 2}, {"10.9.0.3", 2}},
         true},
        {"dropped, then answered, one at a time",
         {dropped, in_time},
         milliseconds(4000),
         1,
         true,
         {{"10.9.0.1", 1}, {"10.9.0.2", 2}, {"10.9.0.3", 2}},
         true},
        {"dropped when asked again too: the scan cannot tell",
         {dropped},
         milliseconds(0),
         8,
         false,
         {{"10.9.0.1", 2}, {"10.9.0.2", 2}, {"10.9.0.3", 2}},
         false},
    };
    for (const auto& c : cases) {
        auto net = std::make_unique<ScriptedNet>();
        // Taken before ownership moves into the echo; it stays valid because the echo lives to the
        // end of this pass.
        ScriptedNet& n = *net;
        n.script["10.9.0.2"] = c.asks_of_2;
        n.gap = c.gap;
        // ScriptedNet ignores the descriptor, so no packet passes through it. A UDP socket needs
        // no privilege, which lets these cases run where ICMP is not permitted.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);  // stands in for the ICMP one
        ASSERT_GE(fd, 0);
        auto echo = socket_echo_on(fd, false, kEchoTimeout, std::move(net));
        test::FakeHost host;
        test::FakeView view;
        Report report(host, view, u"/r/");
        view.texts[Control::IP] = u"10.9.0.";
        view.texts[Control::IP_END] = u"3";
        std::vector<Text> notes;
        EXPECT_EQ(FUN_IP(
                      report, [] { return Text(); }, echo.get(), c.parallel, {},
                      [&](const Text& line) { notes.push_back(line); }),
                  c.done)
            << c.what;
        // Must come before the file is read, so that lines still held by the report are in it.
        report.flush();
        const Text want = c.found ? Text(u" IP -  10.9.0.2\r\n") : Text();
        EXPECT_EQ(test::utf8(host.files[report.path()]), test::utf8(want)) << c.what;
        EXPECT_EQ(n.asks, c.asks) << c.what;
        EXPECT_EQ(notes.size(), c.done ? 0u : 1u) << c.what;
        EXPECT_TRUE(view.messages.empty()) << c.what;  // a note, never a box
    }
}

// However wide the window, the requests leave at the pace: a burst after a pause, then one per
// interval, and every one of them still comes back.
TEST(EchoLinux, RequestsLeaveAtThePaceWhateverTheWindow) {
    auto net = std::make_unique<ScriptedNet>();
    ScriptedNet& n = *net;
    // Only this address answers. Its token is 7, because token i goes to 10.9.(i/256).(i%256);
    // token 1999, for example, goes to 10.9.7.207.
    n.script["10.9.0.7"] = {{std::chrono::milliseconds(3)}};
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);  // stands in for the ICMP one
    ASSERT_GE(fd, 0);
    auto echo = socket_echo_on(fd, false, kEchoTimeout, std::move(net));
    constexpr std::uint32_t kCount = 2000;
    echo->reserve(kCount);
    for (std::uint32_t i = 0; i < kCount; ++i)
        echo->start(i, u"10.9." + decimal(static_cast<int>(i / 256)) + u"." +
                           decimal(static_cast<int>(i % 256)));
    std::map<std::uint32_t, bool> got;
    // The rounds are only a guard against an endless loop; on the scripted clock they cost no real
    // waiting.
    for (std::uint32_t round = 0; round < 10 * kCount && got.size() < kCount; ++round)
        for (const auto& r : echo->collect(std::chrono::milliseconds(100)))
            got[r.token] = ping_answered(r.statuses);
    ASSERT_EQ(got.size(), kCount);
    EXPECT_TRUE(got.at(7));
    EXPECT_FALSE(got.at(8));
    // Also shows that no silent address was asked a second time, which would add entries and spoil
    // the spacing checked below.
    ASSERT_EQ(n.sent_at.size(), kCount);
    // Nanoseconds between two requests: a rate of 100000 a second, for instance, gives 10000.
    const auto interval = std::chrono::nanoseconds(std::nano::den / kSendRate);
    // Samples every 97th request as a start and measures to one burst later, 500 later and the
    // very last, which covers short and long stretches without trying all pairs.
    for (std::size_t i = 0; i < kCount; i += 97)
        for (const std::size_t j : {i + kSendBurst, i + 500, std::size_t{kCount - 1}})
            if (j < kCount && j > i) {
                // Up to kSendBurst requests may leave together, so only those beyond a burst must
                // each cost an interval. The signed cast matters for close pairs such as 1940 and
                // 1999, where the bound may fall below zero and then holds trivially.
                EXPECT_GE(n.sent_at[j] - n.sent_at[i],
                          (static_cast<long>(j - i) - kSendBurst) * interval)
                    << i << " to " << j;
            }
    // Not slower than the pace either: the last leaves within a few waits of its moment.
    EXPECT_LE(n.sent_at.back() - n.sent_at.front(), (kCount + 10) * interval);
}

// What bounds a window, said as the system tells it: the neighbour table's limit where it can
// be read and is below the window, the send buffer where it got less than wanted.
TEST(EchoLinux, TheLimitsOfAWindowAreSaid) {
    // One number with an optional line end is accepted; no text, letters, a second number or a
    // negative one give no limit rather than a wrong one.
    struct Limit {
        const char* text;
        std::optional<long> read;
    } const limits[] = {{"1024\n", 1024},      {"262144\n", 262144},  {"7", 7},
                        {"", std::nullopt},    {"x\n", std::nullopt}, {"12 34\n", std::nullopt},
                        {"-1\n", std::nullopt}};
    for (const auto& l : limits) EXPECT_EQ(neighbour_limit(l.text), l.read) << l.text;

    // 2048 bytes for each address of the window: 65534 give the 134213632 in the last case's text,
    // and 254 give the 520192 of the /24 cases.
    constexpr std::size_t kWanted = std::size_t{65534} * 2048;
    // The room lists the window, the neighbour table's limit, and the send buffer got and wanted.
    // An unreadable limit is mentioned for the /16 but not for the /24.
    struct Case {
        const char* what;
        EchoRoom room;
        std::vector<const char16_t*> said;  // a piece of each line after the pace's
    } const cases[] = {
        {"Debian's default table, a /16", {65534, 1024, kWanted, kWanted}, {u"holds 1024 entries"}},
        {"a raised table", {65534, 262144, kWanted, kWanted}, {}},
        {"a /24 within the default table", {254, 1024, 520192, 520192}, {}},
        {"the table unreadable", {65534, std::nullopt, kWanted, kWanted}, {u"cannot be read"}},
        {"unreadable, a /24", {254, std::nullopt, 520192, 520192}, {}},
        {"a capped send buffer",
         {65534, 262144, 8388608, kWanted},
         {u"got 8388608 bytes of the 134213632"}},
    };
    for (const auto& c : cases) {
        const auto lines = echo_room_limits(c.room);
        // The exact count also catches a warning that should not be there, and it guards the
        // indexing below.
        ASSERT_EQ(lines.size(), 1 + c.said.size()) << c.what;
        EXPECT_NE(lines[0].find(u"100000 sent a second"), Text::npos) << c.what;
        for (std::size_t i = 0; i < c.said.size(); ++i)
            EXPECT_NE(lines[1 + i].find(c.said[i]), Text::npos)
                << c.what << ": " << test::utf8(lines[1 + i]);
    }
}

TEST(EchoLinux, NumericAddressesAreReadAsTheCLibraryReadsThem) {
    // Covers one to four parts, octal and hexadecimal, and values just out of range. With fewer
    // than four parts the last one fills the remaining bytes: in 10.253.4040, 4040 is 15 * 256 +
    // 200, so the address is 10.253.15.200. A leading zero means octal, which makes 010 an 8 and
    // 08 invalid.
    const char* texts[] = {
        "10.0.0.1",    "10.253.4040",     "10.0.05",         "167772161",  "0x0a.0.0.1",
        "0377.1",      "010.0.0.1",       "1.2.3.08",        "0x",         "1..2",
        "1.2.3.4.5",   "4294967296",      "10.65536.1",      "0xffffffff", "1.2.3.",
        "00000000001", "0x1.0x2.0x3.0x4", "255.255.255.256", "",           "a.b"};
    for (const char* t : texts) {
        in_addr a{};
        // The C library supplies the expected result, so the table needs no values worked out by
        // hand.
        const bool c_ok = inet_aton(t, &a) != 0;
        const auto ours = parse_dotted(from_utf8(t));
        ASSERT_EQ(ours.has_value(), c_ok) << t;
        if (ours) {
            // s_addr is in network byte order, so its bytes in memory are already the four parts
            // from left to right, whatever the machine's own order.
            EXPECT_EQ(std::memcmp(ours->data(), &a.s_addr, 4), 0) << t;
        }
    }
}

// The shared helper takes the methods to try, so the Windows tests run the same check with theirs.
TEST(EchoLinux, AnAnswerReadAfterItsTimeOutStillCounts) {
    test::expect_answers_read_late_count({{IcmpMethod::Datagram, "datagram socket"},
                                          {IcmpMethod::Raw, "raw socket"},
                                          {IcmpMethod::Command, "system ping"}});
}

TEST(EchoLinux, AReusedTokenComesBackOnce) {
    test::expect_reused_tokens_come_back_once({{IcmpMethod::Datagram, "datagram socket"},
                                               {IcmpMethod::Raw, "raw socket"},
                                               {IcmpMethod::Command, "system ping"}});
}

TEST(SocketsLinux, StartupReportsVersion22AndTheFileLimit) {
    // Keeps the process's own limits, to be put back at the end, since later tests in this process
    // share them.
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    // The soft limit set to known values; one above 16 bits shows as the largest count.
    struct Case {
        rlim_t limit;
        std::uint16_t sockets;
    } cases[] = {{100, 100}, {65535, 65535}, {70000, 65535}};
    for (const auto& c : cases) {
        // A soft limit cannot be set above the hard one, so such a case cannot be tried on this
        // machine.
        if (c.limit > files.rlim_max) continue;
        // Copies the hard limit unchanged: an unprivileged process that lowers it cannot raise it
        // again.
        rlimit set = files;
        set.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &set), 0);
        const SocketsStartup s = system_sockets().startup();
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.version, 0x0202);
        // 70000 must be capped to 65535; simply cut to 16 bits it would show as 4464.
        EXPECT_EQ(s.max_sockets, c.sockets) << c.limit;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    char name[256] = {};
    // One byte less than the buffer keeps the last zero in place, even if a long name is cut
    // without a terminator.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(system_sockets().host_name().name, std::string(name));
}

TEST(SocketsLinux, DefaultRouteIsTheLowestMetricOfTheUpDefaults) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // Builds one row in the layout of /proc/net/route, where addresses are hexadecimal with the
    // first byte last: 0001A8C0 is 192.168.1.0. The gateway is fixed, as no case depends on it. In
    // the flags, 1 means up and 2 means through a gateway, so 0002 is a route that is down.
    auto route = [](const char* iface, const char* dest, const char* flags, const char* metric,
                    const char* mask) {
        return std::string(iface) + "\t" + dest + "\t0102A8C0\t" + flags + "\t0\t0\t" + metric +
               "\t" + mask + "\t0\t0\t0\n";
    };
    struct Case {
        const char* what;
        std::string table;
        std::optional<std::string> iface;
    } cases[] = {
        {"one default", route("eth0", "00000000", "0003", "100", "00000000"), "eth0"},
        {"lowest metric wins",
         route("wlan0", "00000000", "0003", "600", "00000000") +
             route("eth0", "00000000", "0003", "100", "00000000") +
             route("usb0", "00000000", "0003", "900", "00000000"),
         "eth0"},
        {"a tie: the first",
         route("a0", "00000000", "0003", "5", "00000000") +
             route("b0", "00000000", "0003", "5", "00000000"),
         "a0"},
        {"a route that is down",
         route("eth0", "00000000", "0002", "0", "00000000") +
             route("wlan0", "00000000", "0003", "600", "00000000"),
         "wlan0"},
        {"only subnet routes",
         route("eth0", "0001A8C0", "0001", "0", "00FFFFFF") +
             route("eth1", "00000000", "0001", "0", "000000FF"),
         std::nullopt},
        {"a short line passed over",
         "eth0\t00000000\t0\n" + route("eth1", "00000000", "0001", "7", "00000000"), "eth1"},
        {"no routes", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linux_sockets::default_route_interface(header + c.table), c.iface) << c.what;
    // Here even the header is missing, as when the table could not be read.
    EXPECT_EQ(linux_sockets::default_route_interface(""), std::nullopt);
}

bool has_default_route() {
    // If the table cannot be opened the result is false, and the caller leaves out its loopback
    // check.
    std::ifstream in("/proc/net/route");
    std::string line;
    while (std::getline(in, line))
        if (line.find("\t00000000\t") != std::string::npos && line.find("\t00000000\t") < 20)
            return true;
    return false;
}

TEST(SocketsLinux, LocalAddressIsNotLoopbackWhenTheMachineHasAnother) {
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    // Looking up a name missing from the hosts file could send a query off the machine, so the
    // test is skipped instead.
    if (!in_etc_hosts(name)) GTEST_SKIP() << "the host name is not in /etc/hosts";
    test::FakeView view;
    const Text ip = FUN_Local_IP(view, system_sockets());
    EXPECT_TRUE(view.messages.empty());
    const auto a = parse_dotted(ip);
    // Must hold before `a` is dereferenced below.
    ASSERT_TRUE(a) << test::utf8(ip);
    // A hosts file may map the machine's own name to a loopback address such as 127.0.1.1. With a
    // default route there is a better address to give; without one, loopback is an acceptable
    // answer and only its form is checked.
    if (has_default_route()) {
        EXPECT_FALSE(is_loopback(*a)) << test::utf8(ip);
    }
}

}  // namespace
}  // namespace kadmar
