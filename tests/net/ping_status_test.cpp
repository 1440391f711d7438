#include "net/ping_status.h"

#include <gtest/gtest.h>

#include "net/ipv4.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

TEST(PingResult, LastObjectDecides) {
    const std::optional<std::int32_t> none;
    struct Case {
        PingStatuses statuses;
        bool answered;
    } cases[] = {
        {{}, false},        {{0}, true},         {{11010}, false},   {{none}, false},
        {{11010, 0}, true}, {{0, 11010}, false}, {{0, none}, false}, {{none, 0}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ping_answered(c.statuses), c.answered);
}

TEST(PingQuery, QuotesBackslashAndApostrophe) {
    struct Case {
        Text address, literal;
    } cases[] = {
        {u"10.0.0.1", u"'10.0.0.1'"}, {u"a'b", u"'a\\'b'"},
        {u"a\\b", u"'a\\\\b'"},       {u"'", u"'\\''"},
        {u"\\'", u"'\\\\\\''"},       {u"", u"''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wql_ping_query(c.address),
                  u"SELECT * FROM Win32_PingStatus WHERE Address = " + c.literal)
            << test::utf8(c.address);
}

TEST(PingAddress, NumericFormsAreReadAsTheResolversReadThem) {
    struct Case {
        Text text;
        std::optional<Ipv4> address;
    } cases[] = {
        // four parts
        {u"10.0.0.1", Ipv4{10, 0, 0, 1}},
        {u"0.0.0.0", Ipv4{0, 0, 0, 0}},
        {u"255.255.255.255", Ipv4{255, 255, 255, 255}},
        {u"10.0.0.300", std::nullopt},
        {u"1.2.3.256", std::nullopt},
        {u"256.1.1.1", std::nullopt},
        // fewer parts: the last fills what is left
        {u"10.253.4040", Ipv4{10, 253, 15, 200}},
        {u"10.253.65535", Ipv4{10, 253, 255, 255}},
        {u"10.253.65536", std::nullopt},
        {u"10.0.05", Ipv4{10, 0, 0, 5}},
        {u"10.16777215", Ipv4{10, 255, 255, 255}},
        {u"10.16777216", std::nullopt},
        {u"167772161", Ipv4{10, 0, 0, 1}},
        {u"4294967295", Ipv4{255, 255, 255, 255}},
        {u"4294967296", std::nullopt},
        {u"0", Ipv4{0, 0, 0, 0}},
        {u"300.1", std::nullopt},
        // octal and hexadecimal numbers
        {u"10.0.0.05", Ipv4{10, 0, 0, 5}},
        {u"1.2.3.0004", Ipv4{1, 2, 3, 4}},
        {u"010.0.0.1", Ipv4{8, 0, 0, 1}},
        {u"0377.0.0.1", Ipv4{255, 0, 0, 1}},
        {u"0400.0.0.1", std::nullopt},
        {u"1.2.3.08", std::nullopt},
        {u"1.2.3.09", std::nullopt},
        {u"0x0a.0.0.1", Ipv4{10, 0, 0, 1}},
        {u"0XFF.0xfF.0x0.0x1", Ipv4{255, 255, 0, 1}},
        {u"0x100.0.0.1", std::nullopt},
        {u"0xa000001", Ipv4{10, 0, 0, 1}},
        {u"10.0x10001", Ipv4{10, 1, 0, 1}},
        {u"0x", std::nullopt},
        {u"1.0x.3.4", std::nullopt},
        {u"0xg", std::nullopt},
        {u"00000000000000000000001", Ipv4{0, 0, 0, 1}},
        {u"99999999999999999999", std::nullopt},
        // not an address at all
        {u"1.2.3.4.5", std::nullopt},
        {u"1..3.4", std::nullopt},
        {u"1.2.3.", std::nullopt},
        {u".1.2.3", std::nullopt},
        {u"1.2.3.4.", std::nullopt},
        {u" 1.2.3.4", std::nullopt},
        {u"1.2.3.4 ", std::nullopt},
        {u"-1.2.3.4", std::nullopt},
        {u"+1.2.3.4", std::nullopt},
        {u"1.2.3.4'", std::nullopt},
        {u"1.2.3.4a", std::nullopt},
        {u"host7", std::nullopt},
        {u"", std::nullopt},
        {u".", std::nullopt},
        {u"1.2.3.\x0664", std::nullopt},  // an Arabic-Indic digit is no digit here
    };
    for (const auto& c : cases) EXPECT_EQ(parse_dotted(c.text), c.address) << test::utf8(c.text);
}

}  // namespace
}  // namespace kadmar
