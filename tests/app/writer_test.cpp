/*
 * Checks how single lines reach the report file: which texts are skipped, what a failed write
 * shows and how folder and file name are joined. The tests call FUN_Write_Line directly or through
 * Report, with fakes holding the files and messages.
 */
#include <gtest/gtest.h>

#include "app/modul.h"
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
    for (const auto& c : cases) {
        FakeHost host;
        FakeView view;
        // True means that nothing failed; a skipped line returns it too.
        EXPECT_TRUE(FUN_Write_Line(host, view, u"/r/Informations.txt", c.text));
        EXPECT_EQ(host.files.count(u"/r/Informations.txt"), c.written ? 1u : 0u)
            << test::utf8(c.text);
        if (c.written) {
            EXPECT_EQ(host.files[u"/r/Informations.txt"], c.text + u"\r\n");
        }
        EXPECT_TRUE(view.messages.empty());
    }
}

TEST(WriteLine, FailureShowsMessageWithPathAndCallerGoesOn) {
    FakeHost host;
    FakeView view;
    // The folder already ends in a slash, and the path in the message must not double it.
    Report r(host, view, u"/readonly/dir/");
    r.write(u"one");
    // Skipped before any write is tried, so three calls give two messages.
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

}  // namespace
}  // namespace kadmar
