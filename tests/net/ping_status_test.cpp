/*
 * Checks the pure parts of pinging, which need no network: judging a list of statuses, quoting an
 * address into a WQL query, and parsing dotted text into an Ipv4. Each test runs a table of inputs
 * against expected values.
 */
#include "net/ping_status.h"

#include <gtest/gtest.h>

#include "net/ipv4.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

// Only the last status counts, and only 0 is an answer: {11010, 0} is answered but {0, 11010} is
// not. A missing status in last place, or an empty list, means no answer.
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

// Both characters gain a backslash, so the two-character text \' becomes \\\' between the quotes.
// An unescaped apostrophe would end the literal early.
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

TEST(PingAddress, OnlyPlainDottedQuadsAreAddresses) {
    struct Case {
        Text text;
        std::optional<Ipv4> address;
    } cases[] = {
        {u"10.0.0.1", Ipv4{10, 0, 0, 1}},
        {u"0.0.0.0", Ipv4{0, 0, 0, 0}},
        {u"255.255.255.255", Ipv4{255, 255, 255, 255}},
        {u"10.0.0.300", std::nullopt},
        {u"10.0.05", std::nullopt},
        {u"10.0.0.05", std::nullopt},
        {u"1.2.3.4.5", std::nullopt},
        {u"1..3.4", std::nullopt},
        {u" 1.2.3.4", std::nullopt},
        {u"1.2.3.4 ", std::nullopt},
        {u"-1.2.3.4", std::nullopt},
        {u"1.2.3.4'", std::nullopt},
        {u"host7", std::nullopt},
        {u"", std::nullopt},
        {u"1.2.3.0004", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_dotted(c.text), c.address) << test::utf8(c.text);
}

}  // namespace
}  // namespace kadmar
