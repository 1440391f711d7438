/*
 * Checks the platform-neutral rules around choosing a folder: what the chooser returns for an
 * answer or a cancel, and where it opens the dialog. A fake view supplies the answer and notes the
 * starts it was given, so no real dialog is shown. The separator is a parameter, so Windows and
 * Linux paths go through one table.
 */
#include <gtest/gtest.h>

#include "folder/choice.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

TEST(FolderChooser, ResultRules) {
    struct Case {
        Text start;
        std::optional<Text> answer;
        char16_t sep;
        Text result;
    } cases[] = {
        {u"C:\\Prog", std::nullopt, u'\\', u"C:\\Prog\\"},        // cancel adds the backslash
        {u"C:\\", std::nullopt, u'\\', u"C:\\"},                  // a root keeps its single one
        {u"  C:\\Prog ", std::nullopt, u'\\', u"  C:\\Prog \\"},  // untrimmed on cancel
        {u"", std::nullopt, u'\\', u""},
        {u"C:\\Prog", u"D:\\", u'\\', u"D:\\"},
        {u"C:\\Prog", u"D:\\Отчёты", u'\\', u"D:\\Отчёты\\"},
        {u"C:\\Prog", u"", u'\\', u""},  // an item without a file-system path
        {u"/opt/k", std::nullopt, u'/', u"/opt/k/"},
        {u"/opt/k", u"/", u'/', u"/"},
        {u"/opt/k", u"/home/u", u'/', u"/home/u/"},
    };
    for (const auto& c : cases) {
        // The rule is checked alone and then through the chooser with the same answer, so both
        // must agree: a cancelled "/opt/k" gives "/opt/k/" either way.
        EXPECT_EQ(browse_result(c.start, c.answer, c.sep), c.result) << test::utf8(c.start);
        test::FakeView view;
        view.browse_answer = c.answer;
        EXPECT_EQ(FUN_Browse_Folder(view, c.start, c.sep), c.result);
    }
}

TEST(FolderChooser, DialogOpensOnTheTrimmedStart) {
    struct Case {
        Text start, opened;
    } cases[] = {
        {u"  C:\\Prog  ", u"C:\\Prog"}, {u"\tC:\\x", u"\tC:\\x"}, {u"   ", u""}, {u"", u""}};
    for (const auto& c : cases) {
        test::FakeView view;
        FUN_Browse_Folder(view, c.start, u'\\');
        // Comparing the whole list also proves that the dialog was opened exactly once. Blanks are
        // trimmed for opening, but a leading tab stays.
        EXPECT_EQ(view.browse_starts, std::vector<Text>{c.opened});
    }
}

}  // namespace
}  // namespace kadmar
