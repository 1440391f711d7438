#include "net/lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/fakes.h"

namespace kadmar {
namespace {

TEST(LookupName, OnlyPrintableTextsWithoutBlanksReachTheResolver) {
    struct Case {
        Text text;
        std::optional<std::string> name;
    } cases[] = {
        {u"host7", "host7"},
        {u"10.0.0.300", "10.0.0.300"},
        {u"-c1", "-c1"},  // never a command line: only the resolver sees it
        {u"сервер", "сервер"},
        {u"", std::nullopt},
        {u"two words", std::nullopt},
        {u"tab\there", std::nullopt},
        {u"end\n", std::nullopt},
        {u"del\x7f", std::nullopt},
        {Text(253, u'a'), std::string(253, 'a')},
        {Text(254, u'a'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup_name(c.text), c.name) << test::utf8(c.text);
}

// Waits, bounded, until the lookup has its result.
std::optional<std::optional<Ipv4>> wait_for(NameLookup& l) {
    for (int i = 0; i < 2000; ++i) {
        if (auto r = l.result()) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

TEST(NameLookup, GivesTheResolversAnswerOnceItIsThere) {
    const auto found = NameLookup::start("a", [](const std::string& n) {
        return n == "a" ? std::optional<Ipv4>(Ipv4{10, 0, 0, 7}) : std::nullopt;
    });
    const auto missing =
        NameLookup::start("b", [](const std::string&) { return std::optional<Ipv4>(); });
    ASSERT_TRUE(found && missing);
    EXPECT_EQ(wait_for(*found), std::optional<std::optional<Ipv4>>(Ipv4{10, 0, 0, 7}));
    EXPECT_EQ(wait_for(*missing), std::optional<std::optional<Ipv4>>(std::in_place));
}

TEST(NameLookup, ResolversThatHangHoldAtMost64ThreadsThenFreeThem) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    const Resolver hang = [&](const std::string&) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        return std::optional<Ipv4>();
    };
    std::vector<std::shared_ptr<NameLookup>> running;
    for (int i = 0; i < 64; ++i) running.push_back(NameLookup::start("x", hang));
    for (const auto& l : running) EXPECT_TRUE(l);
    EXPECT_FALSE(NameLookup::start("y", hang));  // the 65th must wait
    if (running.front()) {
        EXPECT_FALSE(running.front()->result());
    }
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    for (const auto& l : running) {
        if (l) {
            EXPECT_TRUE(wait_for(*l));
        }
    }
    // Finished threads give their places back.
    std::shared_ptr<NameLookup> again;
    for (int i = 0; i < 2000 && !again; ++i) {
        again = NameLookup::start("z", [](const std::string&) { return std::optional<Ipv4>(); });
        if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(again);
    EXPECT_TRUE(wait_for(*again));
}

}  // namespace
}  // namespace kadmar
