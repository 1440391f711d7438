#include <gtest/gtest.h>

#include "report/writer.h"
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
    // The same rule on both ways a line is written: one line alone, and a run's report.
    for (const bool through_report : {false, true}) {
        for (const auto& c : cases) {
            FakeHost host;
            FakeView view;
            if (through_report) {
                Report r(host, view, u"/r/");
                r.write(c.text);
                r.release();
            } else {
                EXPECT_TRUE(FUN_Write_Line(host, view, u"/r/Informations.txt", c.text).ok);
            }
            EXPECT_EQ(host.files.count(u"/r/Informations.txt"), c.written ? 1u : 0u)
                << test::utf8(c.text) << (through_report ? " (report)" : "");
            if (c.written) {
                EXPECT_EQ(host.files[u"/r/Informations.txt"], c.text + u"\r\n");
            }
            EXPECT_TRUE(view.messages.empty());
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
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0], u"Запись в файл : /readonly/dir/Informations.txt  не удачно");
    EXPECT_FALSE(r.all_written());
}

TEST(WriteLine, EmptyFolderNamesFileInCurrentDirectory) {
    FakeHost host;
    FakeView view;
    Report r(host, view, u"");
    r.write(u"x");
    EXPECT_EQ(r.path(), u"Informations.txt");
    EXPECT_EQ(host.files[u"Informations.txt"], u"x\r\n");
}

TEST(WriteLine, FailedLinesKeepTheOsReasonsEachOnce) {
    FakeHost host;
    FakeView view;
    Report r(host, view, u"/readonly/dir/");
    r.write(u"one");
    host.unwritable_reason = u"No space left on device";
    r.write(u"two");
    host.unwritable_reason = u"Permission denied";
    r.write(u"three");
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

// The lock: asked for once, just before the first line that is written, with the run's wait;
// released when the run lets it go, whatever lines come after.
TEST(ReportLock, HeldFromTheFirstWrittenLineUntilReleased) {
    FakeHost host;
    FakeView view;
    {
        Report r(host, view, u"/r/", std::chrono::seconds(7));
        r.write(u"");
        r.write(u"НЕТ");
        EXPECT_TRUE(host.events.empty());  // nothing written yet: nothing locked
        r.write(u"one");
        r.write(u"two");
        r.release();
        r.write(u"after");
    }
    EXPECT_EQ(host.events, (std::vector<Text>{u"lock", u"line", u"line", u"unlock", u"line"}));
    EXPECT_EQ(host.lock_waits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(7)});
    EXPECT_TRUE(host.notes.empty());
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
        EXPECT_EQ(host.notes, c.notes);
        EXPECT_EQ(host.files[u"/r/Informations.txt"], u"one\r\ntwo\r\n");
        EXPECT_EQ(view.repaints, 1);         // the window paints while the lock is waited for
        EXPECT_TRUE(view.messages.empty());  // the run never asks
    }
}

}  // namespace
}  // namespace kadmar
