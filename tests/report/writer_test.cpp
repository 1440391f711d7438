#include "report/writer.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace kadmar {
namespace {

using test::FakeHost;
using test::FakeView;

TEST(WriteLine, SkipRuleLeavesOutOnlyEmptyAndExactНЕТ) {
    struct Case {
        Text text;
        bool written;
    } cases[] = {
        {u"", false},    {u"НЕТ", false}, {u"нет", true}, {u"Нет", true},
        {u" НЕТ", true}, {u"НЕТ ", true}, {u" ", true},   {u"HET", true},  // Latin look-alike
    };
    // The same rule on both ways a line goes: gathered for the file, and lost at once where the
    // file cannot take it (a message for each line that would have been written).
    for (const char16_t* folder : {u"/r/", u"/readonly/r/"}) {
        for (const auto& c : cases) {
            FakeHost host;
            FakeView view;
            Report r(host, view, folder);
            r.check_file();
            r.write(c.text);
            r.flush();
            const Text path = Text(folder) + u"Informations.txt";
            const bool refused = Text(folder) != u"/r/";
            EXPECT_EQ(host.files.count(path), c.written && !refused ? 1u : 0u)
                << test::utf8(c.text) << " in " << test::utf8(folder);
            if (c.written && !refused) {
                EXPECT_EQ(host.files[path], c.text + u"\r\n");
            }
            EXPECT_EQ(view.messages.size(), c.written && refused ? 1u : 0u)
                << test::utf8(c.text) << " in " << test::utf8(folder);
        }
    }
}

TEST(WriteLine, FailureShowsMessageWithPathAndCallerGoesOn) {
    FakeHost host;
    FakeView view;
    Report r(host, view, u"/readonly/dir/");
    r.write(u"one");
    r.write(u"");
    r.write(u"two");
    r.flush();
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0], u"Запись в файл : /readonly/dir/Informations.txt  не удачно");
    EXPECT_FALSE(r.all_written());
}

TEST(WriteLine, EmptyFolderNamesFileInCurrentDirectory) {
    FakeHost host;
    FakeView view;
    Report r(host, view, u"");
    r.write(u"x");
    r.flush();
    EXPECT_EQ(r.path(), u"Informations.txt");
    EXPECT_EQ(host.files[u"Informations.txt"], u"x\r\n");
}

TEST(WriteLine, FailedLinesKeepTheOsReasonsEachOnce) {
    FakeHost host;
    FakeView view;
    Report r(host, view, u"/readonly/dir/");
    r.write(u"one");
    r.flush();
    host.unwritable_reason = u"No space left on device";
    r.write(u"two");
    r.flush();
    host.unwritable_reason = u"Permission denied";
    r.write(u"three");
    r.flush();
    EXPECT_EQ(r.failed_lines(), 3);
    EXPECT_EQ(r.failure_reasons(),
              (std::vector<Text>{u"Permission denied", u"No space left on device"}));
    EXPECT_EQ(view.messages.size(), 3u);  // the message of each line stays as it was
}

TEST(WriteLine, ControlCharactersOfAFactBecomeQuestionMarks) {
    struct Case {
        Text fact, written;
    } cases[] = {
        {u"a\r\n ИНН: 1", u"a?? ИНН: 1"},
        {u"\tx\x0B\x0C\x1B\x7F", u"?x????"},
        {Text(u"nul\0end", 7), u"nul?end"},
        {u"\u0085\u009F", u"??"},                          // C1 controls, NEL among them
        {u"Ромашка «1» №\u00A0", u"Ромашка «1» №\u00A0"},  // printable text stays
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(without_controls(c.fact), c.written);
}

// A run gathers its lines and touches the file only in flush(): the lock, one append of every
// line, the lock let go. Lines after that are gathered and written anew.
TEST(ReportLock, HeldOnlyForTheOneAppendOfTheGatheredLines) {
    FakeHost host;
    FakeView view;
    {
        Report r(host, view, u"/r/", std::chrono::seconds(7));
        r.write(u"");
        r.write(u"НЕТ");
        r.write(u"one");
        r.write(u"two");
        EXPECT_TRUE(host.events.empty());  // gathered only: nothing locked, nothing written
        EXPECT_EQ(host.files.count(u"/r/Informations.txt"), 0u);
        r.flush();
        r.flush();  // nothing gathered: nothing done
        r.write(u"after");
        r.flush();
    }
    EXPECT_EQ(host.events,
              (std::vector<Text>{u"lock", u"write", u"unlock", u"lock", u"write", u"unlock"}));
    EXPECT_EQ(host.appends, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(host.files[u"/r/Informations.txt"], u"one\r\ntwo\r\nafter\r\n");
    EXPECT_EQ(host.lock_waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(7),
                                                                       std::chrono::seconds(7)}));
    EXPECT_TRUE(host.notes.empty());
}

// A failed write loses the whole run: every line of it counts, each with its message, shown
// after the lock is let go.
TEST(ReportLock, AFailedAppendLosesEveryGatheredLineWithAMessageEachAfterTheLock) {
    struct FailingAppend : FakeHost {
        Written append(const Text&, std::string_view) override {
            events.push_back(u"write");
            return {false, u"Input/output error"};
        }
    } host;
    struct Recording : FakeView {
        explicit Recording(std::vector<Text>& events) : events(events) {}
        void message(const Text& t) override {
            FakeView::message(t);
            events.push_back(u"message");
        }
        std::vector<Text>& events;
    } view(host.events);
    Report r(host, view, u"/r/");
    for (const char16_t* line : {u"one", u"", u"two", u"three"}) r.write(line);
    r.flush();
    EXPECT_EQ(host.events, (std::vector<Text>{u"lock", u"write", u"unlock", u"message", u"message",
                                              u"message"}));
    EXPECT_EQ(r.failed_lines(), 3);
    EXPECT_EQ(r.failure_reasons(), std::vector<Text>{u"Input/output error"});
    EXPECT_EQ(view.messages.front(), u"Запись в файл : /r/Informations.txt  не удачно");
}

TEST(ReportLock, WithoutTheLockTheRunWritesAnywayAndSaysSoOnce) {
    using State = LockResult::State;
    struct Case {
        State state;
        std::chrono::milliseconds wait;
        std::vector<Text> notes;
    } cases[] = {
        {State::TimedOut,
         std::chrono::seconds(30),
         {u"kadmar: /r/Informations.txt still locked by another run after 30 s; writing without "
          u"the lock"}},
        {State::TimedOut,
         std::chrono::milliseconds(250),
         {u"kadmar: /r/Informations.txt still locked by another run after 250 ms; writing "
          u"without the lock"}},
        {State::Unlockable,
         std::chrono::seconds(30),
         {u"kadmar: /r/Informations.txt cannot be locked (No locks available); writing without "
          u"the lock"}},
        {State::NoFile, std::chrono::seconds(30), {}},  // its lines fail on their own
    };
    for (const auto& c : cases) {
        FakeHost host;
        FakeView view;
        host.lock_state = c.state;
        Report r(host, view, u"/r/", c.wait);
        r.write(u"one");
        r.write(u"two");
        r.flush();
        EXPECT_EQ(host.notes, c.notes);
        EXPECT_EQ(r.lock_waited_out(), c.state == State::TimedOut);
        EXPECT_EQ(host.files[u"/r/Informations.txt"], u"one\r\ntwo\r\n");
        EXPECT_EQ(view.repaints, 1);         // the window paints while the lock is waited for
        EXPECT_TRUE(view.messages.empty());  // the run never asks
    }
}

// Each pause lies in the upper half of its step; the steps double from 5 ms to 250 ms and stay
// there; two waiters started together draw different pauses.
TEST(LockBackoff, PausesGrowFromFiveToTwoHundredFiftyMillisecondsWithJitter) {
    using std::chrono::microseconds;
    const long long steps[] = {5000, 10000, 20000, 40000, 80000, 160000, 250000, 250000, 250000};
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, ~std::uint64_t{0},
                                     std::uint64_t{0x9E3779B97F4A7C15}}) {
        LockBackoff b(seed);
        for (const long long step : steps) {
            const microseconds p = b.next();
            EXPECT_GE(p.count(), step / 2) << seed;
            EXPECT_LE(p.count(), step) << seed;
        }
    }
    LockBackoff one(1), other(2);
    int same = 0;
    for (int i = 0; i < 20; ++i) same += one.next() == other.next();
    EXPECT_LT(same, 5);
}

// What a signal handler reads stays valid and unchanged while more lines are gathered, however
// often the bytes move to a larger block (a freed block is a use after free the sanitizer sees).
TEST(GatheredBytes, ASnapshotOutlivesLaterGrowthUntilCleared) {
    GatheredBytes g;
    EXPECT_TRUE(g.snapshot().empty());
    std::string all;
    g.add("first\r\n");
    all += "first\r\n";
    const std::string_view early = g.snapshot();
    for (int i = 0; i < 2000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        g.add(line);
        all += line;
    }
    EXPECT_EQ(early, "first\r\n");
    EXPECT_EQ(g.snapshot(), all);
    g.clear();
    EXPECT_TRUE(g.snapshot().empty());
    g.add("again\r\n");
    EXPECT_EQ(g.snapshot(), "again\r\n");
}

}  // namespace
}  // namespace kadmar
