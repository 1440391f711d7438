#include "base/text.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace kadmar {
namespace {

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
    EXPECT_EQ(from_utf8("a\xFF"
                        "b"),
              u"a\uFFFDb");
    EXPECT_EQ(from_utf8("\xD0"), u"\uFFFD");            // cut short
    EXPECT_EQ(from_utf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
}

// Bytes of no well-formed sequence (a Linux file name in Latin-1) survive the way there and
// back, each as one lone surrogate; everything well-formed decodes as from_utf8 does.
TEST(Utf8, EscapedKeepsEveryByteString) {
    struct Case {
        std::string bytes;
        Text text;
    } cases[] = {
        {"caf\xE9", u"caf\xDCE9"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xEF\xBF\xBD", u"\uFFFD"},              // a real U+FFFD stays one
        {"\xD0", u"\xDCD0"},                      // cut short
        {"\xC0\xAF", u"\xDCC0\xDCAF"},            // overlong
        {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},  // an encoded surrogate
        {"\xF0\x9F\x98\x80\xFF", u"\U0001F600\xDCFF"},
        {"/\x80/\xFF", u"/\xDC80/\xDCFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_utf8_escaped(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(to_utf8_escaped(c.text), c.bytes) << c.bytes;
    }
    // A lone surrogate that no byte stands for is written as U+FFFD, as to_utf8 does.
    EXPECT_EQ(to_utf8_escaped(u"\xD800x\xDC10"), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(Numbers, DecimalAndGrouped) {
    EXPECT_EQ(decimal(std::int64_t{-2147483648LL}), u"-2147483648");
    EXPECT_EQ(decimal(std::uint64_t{0}), u"0");
    EXPECT_EQ(grouped(1024, u"\u00A0"), u"1\u00A0024");
    EXPECT_EQ(grouped(999, u" "), u"999");
    EXPECT_EQ(grouped(17179869184ULL, u","), u"17,179,869,184");
}

TEST(Numbers, GroupedByThePattern) {
    struct Case {
        std::uint64_t value;
        DigitGrouping sizes;
        const char16_t* text;
    } cases[] = {
        {76764848, {3, 2, 0}, u"7,67,64,848"},  // India
        {848, {3, 2, 0}, u"848"},
        {1000, {3, 2, 0}, u"1,000"},
        {100000, {3, 2, 0}, u"1,00,000"},
        {76764848, {3, 0}, u"76,764,848"},
        {1234567890, {3}, u"1234567,890"},  // no repeat: the rest stays together
        {1234567890, {3, 2}, u"12345,67,890"},
        {1234567890, {4, 0}, u"12,3456,7890"},
        {1234567890, {}, u"1234567890"},
        {1234567890, {0}, u"1234567890"},
        {1234567890, {0, 0}, u"1234567890"},
        {0, {3, 2, 0}, u"0"},
        {18446744073709551615ULL, {3, 0}, u"18,446,744,073,709,551,615"},
        {18446744073709551615ULL, {1, 0}, u"1,8,4,4,6,7,4,4,0,7,3,7,0,9,5,5,1,6,1,5"},
    };
    for (const auto& c : cases) EXPECT_EQ(grouped(c.value, u",", c.sizes), c.text) << c.value;
    EXPECT_EQ(grouped(1234567, u"\u00A0\u00A0", {3, 2, 0}), u"12\u00A0\u00A034\u00A0\u00A0567");
}

// Windows' LOCALE_SGROUPING text and C's nl_langinfo(GROUPING) bytes, in one form.
TEST(Numbers, GroupingPatterns) {
    const struct {
        const char16_t* windows;
        DigitGrouping sizes;
    } windows[] = {
        {u"3;0", {3, 0}}, {u"3;2;0", {3, 2, 0}}, {u"3", {3}},      {u"3;2", {3, 2}},
        {u"0;0", {0, 0}}, {u"", {3, 0}},         {u"3;x", {3, 0}}, {u"12;0", {3, 0}},
    };
    for (const auto& c : windows)
        EXPECT_EQ(grouping_from_windows(c.windows), c.sizes) << test::utf8(c.windows);
    const struct {
        std::string c;
        DigitGrouping sizes;
    } posix[] = {
        {"\3\2", {3, 2, 0}},                                 // en_IN: "3;2" repeats the 2
        {"\3", {3, 0}},      {"\3\3", {3, 3, 0}}, {"", {}},  // C: no grouping
        {"\x7f", {}},        {"\3\x7f", {3}},                // CHAR_MAX: no more groups
        {"\xff", {}},                                        // CHAR_MAX where char is unsigned
    };
    for (const auto& c : posix) EXPECT_EQ(grouping_from_c(c.c), c.sizes);
}

TEST(TrimBlanks, OnlyBlanks) {
    EXPECT_EQ(trim_blanks(u"  C:\\x y  "), u"C:\\x y");
    EXPECT_EQ(trim_blanks(u"   "), u"");
    EXPECT_EQ(trim_blanks(u"\tx\t"), u"\tx\t");
}

}  // namespace
}  // namespace kadmar
