// The program's own Windows-1251 table against this platform's converter (iconv on Linux,
// WideCharToMultiByte on Windows): the Linux writer and the reader use the table.
#include "base/cp1251.h"

#include <gtest/gtest.h>

#include "tests/base/code_page.h"

namespace kadmar {
namespace {

TEST(Cp1251, TableAgreesWithThePlatformsConverter) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98) continue;  // the one byte the code page leaves undefined
        const Text ch(1, cp1251_char(static_cast<unsigned char>(b)));
        EXPECT_EQ(test::platform_cp1251(ch), std::string(1, static_cast<char>(b))) << std::hex << b;
    }
    // Every character of the Basic Multilingual Plane: the same byte, or "?" on both sides. U+0098
    // is left out: Windows gives it the undefined byte, iconv has no byte for it.
    Text all;
    for (char32_t c = 1; c < 0x10000; ++c)
        if ((c < 0xD800 || c > 0xDFFF) && c != 0x98) all.push_back(static_cast<char16_t>(c));
    // And the ends of the code space: a pair is one character, a lone half is one.
    all += u"\U0001F600\xD800x\xDC00";
    EXPECT_EQ(cp1251_bytes(all), test::platform_cp1251(all));
}

TEST(Cp1251, DecodesToUtf8) {
    struct Case {
        std::string bytes, utf8;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xC8\xCD\xCD: \xA8\xB8", "ИНН: Ёё"},
        {"\xA0\xB9\x88", "\u00A0№€"},
        {"\x98", "\uFFFD"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        std::string out;
        append_cp1251_as_utf8(out, c.bytes);
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(Cp1251, DecodesEveryByteWhereverItStandsInAWord) {
    // The decoder passes ASCII over eight bytes at a time: each byte at each place of a word, and
    // in the tail after the last whole word, decodes as the table says.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const std::string utf8 = to_utf8(Text(1, cp1251_char(byte)));
        for (std::size_t before = 0; before <= 17; ++before) {
            const std::string head(before, 'a'), tail(17 - before, 'z');
            std::string out = "kept";
            append_cp1251_as_utf8(out, head + static_cast<char>(byte) + tail);
            ASSERT_EQ(out, "kept" + head + utf8 + tail) << "byte " << b << " after " << before;
        }
    }
    // Every byte in turn, from each start within a word.
    std::string all, expected;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        expected += to_utf8(Text(1, cp1251_char(static_cast<unsigned char>(b))));
    }
    for (std::size_t from = 0; from < 8; ++from) {
        std::string out;
        append_cp1251_as_utf8(out, std::string(from, ' ') + all);
        EXPECT_EQ(out, std::string(from, ' ') + expected) << from;
    }
}

}  // namespace
}  // namespace kadmar
