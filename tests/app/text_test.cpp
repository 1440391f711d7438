/*
 * Checks the text helpers with direct calls on fixed inputs: cutting at a NUL, padding labels,
 * converting UTF-8, formatting numbers and trimming blanks. The tests share no state.
 */
#include "app/text.h"

#include <gtest/gtest.h>

namespace kadmar {
namespace {

// The lengths 11 and 6 are given explicitly because a plain literal would end at its first NUL.
// Text without a NUL gives an empty result, not the input.
TEST(TrimNull, CutsAtFirstNulAndIsEmptyWithoutOne) {
    struct Case {
        Text in, out;
    } cases[] = {
        {Text(u"value\0rest\0", 11), u"value"},
        {Text(u"\0value", 6), u""},
        {u"no nul at all", u""},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(FUN_Trim_Null(c.in), c.out) << to_utf8(c.in);
}

// The padding is counted from the basis, not the label: the basis with "дня" has 29 characters, so
// one underscore follows, although the label with "дней" already fills 30.
TEST(AlignedLine, RunIsThirtyMinusPadBasis) {
    struct Case {
        TextView label, basis, value;
        std::size_t underscores;
    } cases[] = {
        {u" Имя компьютера: ", u" Имя компьютера: ", u"PC", 13},
        {u" Полное название дней недели: ", u" Полное название дня недели: ", u"понедельник", 1},
        {u" Язык: ", u" Язык: ", u"", 23},
    };
    for (const auto& c : cases) {
        const Text line = aligned_line(c.label, c.basis, c.value);
        EXPECT_EQ(line, Text(c.label) + Text(c.underscores, u'_') + Text(c.value));
    }
}

TEST(Utf8, RoundTripsAndReplacesMalformedBytes) {
    const std::string s = "ИНН \xF0\x9F\x98\x80 abc";
    EXPECT_EQ(to_utf8(from_utf8(s)), s);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(from_utf8("a\xFF"
                        "b"),
              u"a\uFFFDb");
    EXPECT_EQ(from_utf8("\xD0"), u"\uFFFD");            // cut short
    EXPECT_EQ(from_utf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
}

TEST(Numbers, DecimalAndGrouped) {
    EXPECT_EQ(decimal(std::int64_t{-2147483648LL}), u"-2147483648");
    EXPECT_EQ(decimal(std::uint64_t{0}), u"0");
    EXPECT_EQ(grouped(1024, u"\u00A0"), u"1\u00A0024");
    EXPECT_EQ(grouped(999, u" "), u"999");
    EXPECT_EQ(grouped(17179869184ULL, u","), u"17,179,869,184");
}

TEST(TrimBlanks, OnlyBlanks) {
    EXPECT_EQ(trim_blanks(u"  C:\\x y  "), u"C:\\x y");
    EXPECT_EQ(trim_blanks(u"   "), u"");
    // Tabs do not count as blanks and stay.
    EXPECT_EQ(trim_blanks(u"\tx\t"), u"\tx\t");
}

}  // namespace
}  // namespace kadmar
