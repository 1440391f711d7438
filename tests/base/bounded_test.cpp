/*
 * Checks queries that run on worker threads with a time limit. within asks one query, each_within
 * several, and Pending lets the caller collect an answer later; all of them can be given their own
 * way of starting a worker. A closed gate makes a query hang until the test opens it, which keeps
 * the timeouts under the test's control.
 */
#include "base/bounded.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/gate.h"

namespace kadmar {
namespace {

using std::chrono::milliseconds;

// Turns down every job, as if no thread could be had.
bool refuse(std::function<void()>) {
    return false;
}

TEST(Bounded, QueriesThatHangAreUnknownAndHoldNoOneElse) {
    // Query 1 hangs like a stale network mount; it is let go only after the deadline.
    const auto gate = test::Gate::make();
    int meanwhile = 0;
    // The gate is captured by copy because the hanging worker can outlive this call.
    const auto got = each_within<int>({milliseconds(300), NoThread::RunHere, [&] { ++meanwhile; }},
                                      3, [gate](std::size_t i) {
                                          // Only query 1 waits; queries 0 and 2 answer 0 and 20,
                                          // and the missing answer keeps its place between them.
                                          if (i == 1) gate->pass();
                                          return static_cast<int>(i) * 10;
                                      });
    gate->open();
    EXPECT_EQ(got, (std::vector<std::optional<int>>{0, std::nullopt, 20}));
    EXPECT_GE(meanwhile, 2);  // the caller's window repaints while it waits
}

TEST(Bounded, WithoutAThreadTheBoundDecides) {
    struct Case {
        const char* what;
        NoThread no_thread;
        std::optional<int> answer;
        bool asked_here;
    } cases[] = {
        {"run here", NoThread::RunHere, 7, true},
        {"unknown", NoThread::Unknown, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Stays empty if the query never runs, and an empty value equals no thread id, so one
        // comparison covers both cases.
        std::optional<std::thread::id> asked_on;
        const auto got = within<int>({milliseconds(100), c.no_thread, {}, refuse}, [&] {
            asked_on = std::this_thread::get_id();
            return 7;
        });
        EXPECT_EQ(got, c.answer) << c.what;
        EXPECT_EQ(asked_on == std::this_thread::get_id(), c.asked_here) << c.what;
    }
}

TEST(Bounded, QueriesWithoutAThreadRunHereWhileTheOthersRunOnTheirs) {
    // Only every other query gets a worker; all of them answer, the refused ones on this thread.
    std::atomic<int> offered{0};
    // Offers 0 and 2 get a worker, offers 1 and 3 are refused and run on the calling thread, hence
    // false, true, false, true.
    const WorkerStart every_other = [&](std::function<void()> job) {
        return offered++ % 2 == 0 && start_worker(std::move(job));
    };
    const auto here = std::this_thread::get_id();
    const auto got =
        each_within<bool>({milliseconds(2000), NoThread::RunHere, {}, every_other}, 4,
                          [here](std::size_t) { return std::this_thread::get_id() == here; });
    EXPECT_EQ(got, (std::vector<std::optional<bool>>{false, true, false, true}));
}

TEST(Bounded, WorkersLeftBehindAreCappedThenGiveTheirPlacesBack) {
    const auto gate = test::Gate::make();
    // The loop may go one past kMaxWorkers, so a missing cap would show up in the count.
    int started = 0;
    while (started <= kMaxWorkers && start_worker([gate] { gate->pass(); })) ++started;
    // Workers of earlier tests may still be on their way out.
    EXPECT_LE(started, kMaxWorkers);
    EXPECT_GT(started, kMaxWorkers / 2);
    // With NoThread::Unknown a refusal gives no answer; RunHere would return 1 and hide it.
    const auto refused = within<int>({milliseconds(100), NoThread::Unknown}, [] { return 1; });
    EXPECT_EQ(refused, std::nullopt);
    gate->open();
    std::optional<int> again;
    // Places come back only as the released workers finish, so this retries with short pauses.
    for (int i = 0; i < 200 && !again; ++i) {
        again = within<int>({milliseconds(100), NoThread::Unknown}, [] { return 1; });
        if (!again) std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(again, 1);
}

TEST(Bounded, APendingAnswerComesOnce) {
    const auto gate = test::Gate::make();
    auto p = Pending<std::string>::start([gate] {
        gate->pass();
        return std::string("answer");
    });
    ASSERT_TRUE(p);
    // Asking early returns nothing instead of waiting for the gate.
    EXPECT_EQ(p->answer(), std::nullopt);
    EXPECT_FALSE(p->wait_until(std::chrono::steady_clock::now() + milliseconds(20)));
    gate->open();
    EXPECT_TRUE(p->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(p->answer(), "answer");
    // When no worker takes the job, start gives back no Pending at all.
    EXPECT_FALSE(Pending<int>::start([] { return 1; }, refuse));
}

}  // namespace
}  // namespace kadmar
