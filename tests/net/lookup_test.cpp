#include "net/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(NameLookup, ResolversThatHangHoldAFewWorkersWhileTheRestWaitInTheQueue) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    int asking = 0, most_asking = 0, given_up_asked = 0;
    const Resolver hang = [&](const std::string& n) {
        std::unique_lock lock(m);
        most_asking = std::max(most_asking, ++asking);
        if (n == "given up") ++given_up_asked;
        cv.wait(lock, [&] { return release; });
        --asking;
        return std::optional<Ipv4>();
    };
    // Many more lookups than workers: all are taken, none is answered while the resolver hangs.
    std::vector<std::shared_ptr<NameLookup>> waiting;
    for (int i = 0; i < 300; ++i) waiting.push_back(NameLookup::start("x", hang));
    for (const auto& l : waiting) ASSERT_TRUE(l);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& l : waiting) EXPECT_FALSE(l->result());
    // A full queue takes no more; a lookup given up before its turn never reaches the resolver.
    std::vector<std::shared_ptr<NameLookup>> filler;
    while (filler.size() < kLookupQueue + 10) {
        auto l = NameLookup::start("given up", hang);
        if (!l) break;
        filler.push_back(std::move(l));
    }
    EXPECT_LT(filler.size(), kLookupQueue);
    filler.clear();
    const auto last = NameLookup::start("x", hang);  // room again once the given-up ones go
    ASSERT_TRUE(last);
    {
        std::lock_guard lock(m);
        release = true;
        EXPECT_LE(most_asking, kLookupWorkers);
    }
    cv.notify_all();
    for (const auto& l : waiting) {
        const auto r = wait_for(*l);
        EXPECT_EQ(r, std::optional<std::optional<Ipv4>>(std::in_place));
    }
    EXPECT_TRUE(wait_for(*last));  // queued behind the given-up ones, so they have been passed
    std::lock_guard lock(m);
    EXPECT_LE(most_asking, kLookupWorkers);
    EXPECT_EQ(given_up_asked, 0);
}

}  // namespace
}  // namespace kadmar
