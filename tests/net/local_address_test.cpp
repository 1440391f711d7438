/*
 * Checks how the machine's own address is found: sockets are started, the host name is read, a
 * lookup turns it into addresses, and the default route's address stands in when those are missing
 * or loopback only. Fakes and callbacks record the messages, lookups, clean-ups and route queries,
 * so an outcome is checked together with what it cost and what was reported. Lookups that hang are
 * held at a gate, which a test opens only after the asking is done, because an earlier opening
 * would turn a timeout into an answer.
 */
#include "net/local_address.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/support/gate.h"

namespace kadmar {
namespace {

using test::FakeSockets;
using test::FakeView;

// Each refused row breaks just one of the three conditions, so its message shows which check
// refused it. The rows do not settle which message wins when several conditions fail together.
TEST(SocketsInit, ChecksStartupCountAndVersion) {
    struct Case {
        // Whether start-up succeeded, the version word and the number of sockets. Read low byte
        // first, 0x0101 is 1.1 and is accepted while 0x0001 is 1.0 and is not; 0x0002 is 2.0 and
        // passes although its minor part is 0.
        SocketsStartup start;
        bool accepted;
        Text message;
    } cases[] = {
        {{false, 0x0101, 100}, false, u"The 32-bit Windows Socket is not responding."},
        {{true, 0x0101, 0}, false, u"This application requires a minimum of 1 supported sockets."},
        {{true, 0x0001, 100},
         false,
         u"Sockets version 1.0 is not supported by 32-bit Windows Sockets."},
        {{true, 0x0500, 100},
         false,
         u"Sockets version 0.5 is not supported by 32-bit Windows Sockets."},
        // The major version is the low byte: 0x0100 is 0.1, 0x0201 is 1.2.
        {{true, 0x0100, 100},
         false,
         u"Sockets version 0.1 is not supported by 32-bit Windows Sockets."},
        {{true, 0x0201, 100}, true, u""},
        {{true, 0x0101, 1}, true, u""},
        {{true, 0x0002, 65535}, true, u""},
        {{true, 0x0202, 7}, true, u""},
    };
    for (const auto& c : cases) {
        FakeSockets s;
        FakeView view;
        s.start = c.start;
        EXPECT_EQ(FUN_Sockets_Init(view, s), c.accepted) << c.start.version;
        // An accepted start-up must be silent, and a refused one gives exactly one message.
        EXPECT_EQ(view.messages, c.accepted ? std::vector<Text>{} : std::vector<Text>{c.message});
        EXPECT_EQ(s.cleanups, 0);  // refused start-ups are left started
    }
}

// Once start-up has succeeded there is one clean-up on each path, also when the name or the
// address cannot be had. A start-up that failed has nothing to clean up, hence the count of 0 in
// the first row.
TEST(LocalIp, FlowMessagesAndCleanUp) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    struct Case {
        const char* what;
        bool start_ok;
        const char* host;  // nullptr: the host-name query fails with `error`
        // The message keeps a place for the sign: 10093 follows two blanks, while the minus of -5
        // takes the second one.
        std::int32_t error;
        // No value means that the lookup found no entry, an empty list that the entry held no
        // address. Both end in the same message.
        Bytes address;
        // A clean-up that fails adds its message but does not take back the address already found.
        bool cleanup_ok;
        Text result;
        std::vector<Text> messages;
        int cleanups;
    } cases[] = {
        {"start-up fails",
         false,
         "vm",
         0,
         Bytes{{1, 2, 3, 4}},
         true,
         u"",
         {u"The 32-bit Windows Socket is not responding."},
         0},
        {"host name fails",
         true,
         nullptr,
         10093,
         Bytes{{1, 2, 3, 4}},
         true,
         u"",
         {u"Windows Sockets error  10093 has occurred. Unable to successfully get Host Name."},
         1},
        {"negative code",
         true,
         nullptr,
         -5,
         Bytes{{1, 2, 3, 4}},
         true,
         u"",
         {u"Windows Sockets error -5 has occurred. Unable to successfully get Host Name."},
         1},
        {"no entry",
         true,
         "vm",
         0,
         std::nullopt,
         true,
         u"",
         {u"Windows Sockets are not responding. Unable to successfully get Host Name."},
         1},
        {"entry without address",
         true,
         "vm",
         0,
         Bytes{std::vector<std::uint8_t>{}},
         true,
         u"",
         {u"Windows Sockets are not responding. Unable to successfully get Host Name."},
         1},
        {"found", true, "vm", 0, Bytes{{192, 168, 0, 7}}, true, u"192.168.0.7", {}, 1},
        {"clean-up fails",
         true,
         "vm",
         0,
         Bytes{{10, 0, 0, 1}},
         false,
         u"10.0.0.1",
         {u"Socket error occurred in Cleanup."},
         1},
    };
    for (const auto& c : cases) {
        FakeSockets s;
        FakeView view;
        s.start.ok = c.start_ok;
        // A host name and an error code exclude each other here: the error is set only when there
        // is no name.
        s.name = c.host ? HostName{std::string(c.host), 0} : HostName{std::nullopt, c.error};
        s.address = c.address;
        s.cleanup_ok = c.cleanup_ok;
        EXPECT_EQ(FUN_Local_IP(view, s), c.result) << c.what;
        EXPECT_EQ(view.messages, c.messages) << c.what;
        EXPECT_EQ(s.cleanups, c.cleanups) << c.what;
    }
}

// The name goes to the lookup as a C string would be read, up to its first NUL, and with its
// leading blanks removed.
TEST(LocalIp, LooksUpTheNameBeforeItsNulWithoutLeadingBlanks) {
    FakeSockets s;
    FakeView view;
    // The length is given because a plain literal would end at the NUL: two blanks, six letters
    // and dot, the NUL and four more characters make 13.
    s.name.name = std::string("  vm.lan\0junk", 13);
    FUN_Local_IP(view, s);
    EXPECT_EQ(s.looked_up, std::vector<std::string>{"vm.lan"});
}

TEST(LocalIp, TheLocalAddressIsTheMachinesOwnNotLoopback) {
    const std::vector<std::uint8_t> debian{127, 0, 1, 1}, lan{192, 168, 1, 33};
    struct Case {
        const char* what;
        std::optional<HostAddresses> entry;
        std::optional<Ipv4> route;
        Text result;
        int route_queries;  // the default route is asked only when the entry has nothing better
    } cases[] = {
        {"first not loopback", HostAddresses{lan, debian}, Ipv4{10, 0, 0, 2}, u"192.168.1.33", 0},
        {"later not loopback", HostAddresses{debian, lan}, Ipv4{10, 0, 0, 2}, u"192.168.1.33", 0},
        {"loopback only, a route", HostAddresses{debian}, Ipv4{10, 0, 0, 2}, u"10.0.0.2", 1},
        {"loopback only, no route", HostAddresses{debian}, std::nullopt, u"127.0.1.1", 1},
        {"no entry, a route", std::nullopt, Ipv4{10, 0, 0, 2}, u"10.0.0.2", 1},
        {"not IPv4: as it is", HostAddresses{{1, 2, 3, 4, 5, 6}}, Ipv4{10, 0, 0, 2}, u"1.2.3.4.5.6",
         0},
    };
    for (const auto& c : cases) {
        FakeSockets s;
        FakeView view;
        // Clears the fake's single address so that the list in s.entry, or its absence, decides
        // the row.
        s.address.reset();
        s.entry = c.entry;
        s.route = c.route;
        EXPECT_EQ(FUN_Local_IP(view, s), c.result) << c.what;
        // Even a missing entry is no error as long as the default route gives an address, so
        // nothing is reported.
        EXPECT_TRUE(view.messages.empty()) << c.what;
        // Counting the queries catches a route asked too eagerly, which the result alone would not
        // show.
        EXPECT_EQ(s.route_queries, c.route_queries) << c.what;
    }
}

// When the time is up the lookup counts as having found nothing: the default route's address is
// taken if there is one, and only without it is the failure reported.
TEST(LocalIp, ALookupThatDoesNotAnswerInTimeFailsWhileTheWindowRepaints) {
    struct Case {
        const char* what;
        std::optional<Ipv4> route;
        Text result;
        std::vector<Text> messages;
    } cases[] = {
        {"a default route", Ipv4{10, 0, 0, 2}, u"10.0.0.2", {}},
        {"no route",
         std::nullopt,
         u"",
         {u"Windows Sockets are not responding. Unable to successfully get Host Name."}},
    };
    for (const auto& c : cases) {
        // The lookup answers only once FUN_Local_IP has given up on it.
        const auto gate = test::Gate::make();
        const test::GateClock clock(gate);
        SocketFacts s;
        s.clock = &clock;
        s.startup = [] { return SocketsStartup{true, 0x0202, 100}; };
        s.cleanup = [] { return true; };
        s.host_name = [] { return HostName{std::string("vm"), 0}; };
        s.lookup = [gate](const std::string&) {
            gate->pass();
            return std::optional<HostAddresses>({{192, 168, 1, 33}});
        };
        s.default_route = [&] { return c.route; };
        FakeView view;
        EXPECT_EQ(FUN_Local_IP(view, s), c.result) << c.what;
        // Lets the abandoned lookup finish. Opened before the call above, the gate would let the
        // answer arrive in time.
        gate->open();
        EXPECT_EQ(view.messages, c.messages) << c.what;
        EXPECT_EQ(view.repaints, 19) << c.what;  // every 50 ms of the one second, to its end
    }
}

// The askers of one run (the scan box, the address line, the scan) share one lookup: a resolver
// that does not answer is waited for once, not once per asker; each asker still gives the
// messages its result calls for. A lookup asked early (--batch) is that one lookup, a hanging one
// waited for once from the first asker on. Without a run's lookup (each tick of the window's box)
// every asker looks up anew.
// A name the machine's own files answer is asked on the asking thread, early or not, and once
// for a run; any other on a worker.
TEST(LocalIp, ANameTheFilesAnswerIsAskedInPlace) {
    for (const bool here : {true, false}) {
        for (const bool early : {true, false}) {
            SCOPED_TRACE(std::string(here ? "answered here" : "asked of a server") +
                         (early ? ", early" : ""));
            // The lookup may run on another thread, so its record is shared by ownership with the
            // callback and guarded by the mutex.
            auto threads = std::make_shared<std::vector<std::thread::id>>();
            auto m = std::make_shared<std::mutex>();
            SocketFacts s;
            s.startup = [] { return SocketsStartup{true, 0x0202, 100}; };
            s.cleanup = [] { return true; };
            s.host_name = [] { return HostName{std::string("vm"), 0}; };
            s.lookup = [threads, m](const std::string&) {
                std::lock_guard lock(*m);
                threads->push_back(std::this_thread::get_id());
                return std::optional<HostAddresses>({{192, 168, 1, 33}});
            };
            // The name is compared too, so a lookup asked under a wrong name would go to a worker
            // and fail the thread check below.
            s.answered_here = [here](const std::string& name) { return here && name == "vm"; };
            s.default_route = [] { return std::optional<Ipv4>(); };
            FakeView view;
            // Built with the facts and a name, the run asks its lookup at once; built empty, it
            // leaves that to the first asker.
            HostLookupOnce run = early ? HostLookupOnce(s, "vm") : HostLookupOnce();
            for (int asker = 0; asker < 2; ++asker)
                EXPECT_EQ(FUN_Local_IP(view, s, &run), u"192.168.1.33");
            std::lock_guard lock(*m);
            // Two askers must leave one entry. The assertion stops the test here otherwise, since
            // front() needs a list that is not empty.
            ASSERT_EQ(threads->size(), 1u);
            // The lookup ran on this thread exactly when the files answer the name: equal ids for
            // here, different ones for a worker.
            EXPECT_EQ(threads->front() == std::this_thread::get_id(), here);
        }
    }
}

// Sharing saves lookups and waiting but not messages: with no address to be had, three askers make
// one lookup, wait one bound together and still report three times.
TEST(LocalIp, OneLookupServesEveryAskerOfARun) {
    const Text kNoHost =
        u"Windows Sockets are not responding. Unable to successfully get Host Name.";
    struct Case {
        const char* what;
        bool answers;  // else it hangs until the test is done
        std::optional<Ipv4> route;
        // False passes no run at all, so three askers make three lookups.
        bool shared;
        bool early;  // the run's lookup asked before the first asker
        Text result;
        std::vector<Text> messages;  // of the three askers together
        int lookups;
    } cases[] = {
        {"answers, shared", true, std::nullopt, true, false, u"192.168.1.33", {}, 1},
        {"hangs, a route, shared", false, Ipv4{10, 0, 0, 2}, true, false, u"10.0.0.2", {}, 1},
        {"hangs, no route, shared", false, std::nullopt, true, false, u"",
         {kNoHost, kNoHost, kNoHost}, 1},
        {"answers, asked early", true, std::nullopt, true, true, u"192.168.1.33", {}, 1},
        {"hangs, a route, asked early", false, Ipv4{10, 0, 0, 2}, true, true, u"10.0.0.2", {}, 1},
        {"hangs, no route, asked early", false, std::nullopt, true, true, u"",
         {kNoHost, kNoHost, kNoHost}, 1},
        {"answers, each anew", true, std::nullopt, false, false, u"192.168.1.33", {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto gate = test::Gate::make();
        const test::GateClock clock(gate);
        // Workers raise the count while the test reads it, and a late worker may outlive the
        // loop's locals, hence an atomic under shared ownership.
        const auto lookups = std::make_shared<std::atomic<int>>(0);
        SocketFacts s;
        s.clock = &clock;
        s.startup = [] { return SocketsStartup{true, 0x0202, 100}; };
        s.cleanup = [] { return true; };
        s.host_name = [] { return HostName{std::string("vm"), 0}; };
        // The row's flag is copied in, so that a late worker does not read the table.
        s.lookup = [gate, lookups, answers = c.answers](const std::string&) {
            // Counted before the gate, so a lookup that hangs is counted as well.
            ++*lookups;
            if (!answers) gate->pass();
            return std::optional<HostAddresses>({{192, 168, 1, 33}});
        };
        s.default_route = [&] { return c.route; };
        FakeView view;
        HostLookupOnce run = c.early ? HostLookupOnce(s, "vm") : HostLookupOnce();
        for (int asker = 0; asker < 3; ++asker)
            EXPECT_EQ(FUN_Local_IP(view, s, c.shared ? &run : nullptr), c.result) << asker;
        // All three askers are through by now; opened sooner, the gate would let a hanging row
        // answer.
        gate->open();
        EXPECT_EQ(view.messages, c.messages);
        EXPECT_EQ(*lookups, c.lookups);
        // The time the askers waited, together.
        EXPECT_EQ(clock.now().time_since_epoch(),
                  c.answers ? std::chrono::milliseconds(0) : kLookupBound);
    }
}

// The text follows the number of bytes given, with dots only between them, so a single byte has
// none.
TEST(LocalIp, DottedTextHasNoLeadingZerosOrBlanks) {
    const std::uint8_t a[] = {0, 7, 255, 10};
    const std::uint8_t one[] = {42};
    EXPECT_EQ(dotted(a), u"0.7.255.10");
    EXPECT_EQ(dotted(one), u"42");
}

// The order of choice is the first address of the lookup that is not loopback, the route, the
// lookup's first address, and nothing. The route comes as a callback, so it need not be found out
// when the lookup already has a good address.
TEST(LocalIp, PicksANonLoopbackAddress) {
    const Ipv4 debian{127, 0, 1, 1}, lan{192, 168, 1, 33}, other{10, 0, 0, 2}, route{192, 0, 2, 2};
    struct Case {
        std::vector<Ipv4> lookup;
        std::optional<Ipv4> route;
        std::optional<Ipv4> pick;
    } cases[] = {
        {{debian, lan, other}, route, lan},  // first non-loopback of the lookup
        {{lan, other}, std::nullopt, lan},
        {{debian}, route, route},          // else the default route's interface
        {{debian}, std::nullopt, debian},  // else the lookup's first
        {{}, route, route},
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pick_local_address(c.lookup, [&] { return c.route; }), c.pick);
}

}  // namespace
}  // namespace kadmar
