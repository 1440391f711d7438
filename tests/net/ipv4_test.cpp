// IPv4 texts both ways and a network's host addresses.
#include "net/ipv4.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace kadmar {
namespace {

TEST(Ipv4, HostOrderAddressesAsDottedText) {
    const struct Case {
        std::uint32_t address;
        const char16_t* text;
    } cases[] = {
        {0, u"0.0.0.0"},
        {0x0A000001, u"10.0.0.1"},
        {0xC0A80AFE, u"192.168.10.254"},
        {0xFFFFFFFF, u"255.255.255.255"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dotted(c.address), c.text);
        // The parsed text is dereferenced unchecked, so each text in this table must be one that
        // parse_dotted accepts.
        EXPECT_EQ(host_order(*parse_dotted(c.text)), c.address) << test::utf8(c.text);
    }
}

// For 0xAC10FFFF with 16 bits the network is 0xAC100000 with 65536 addresses; less the network and
// the broadcast address that is 65534 hosts, the first at 0xAC100001.
TEST(Ipv4, NetworkHostsLeaveOutTheNetworkAndBroadcastBelowSlash31) {
    const struct Case {
        std::uint32_t address;
        int bits;
        // The first host in host order, then how many hosts follow one another from there.
        Ipv4Range hosts;
    } cases[] = {
        {0x0A000000, 24, {0x0A000001, 254}},
        {0x0A00004D, 24, {0x0A000001, 254}},  // any address of the network names it
        {0xAC10FFFF, 16, {0xAC100001, 65534}},
        {0x0A000004, 30, {0x0A000005, 2}},
        {0x0A000005, 31, {0x0A000004, 2}},  // a point-to-point pair: both are hosts
        {0x0A000009, 32, {0x0A000009, 1}},
        {0xFFFFFFFF, 24, {0xFFFFFF01, 254}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(network_hosts(c.address, c.bits), c.hosts)
            << test::utf8(dotted(c.address)) << "/" << c.bits;
}

TEST(Ipv4, InvalidOctalPartIsTheFirstThatTheResolversRefuse) {
    const struct Case {
        const char16_t* text;
        const char16_t* part;
    } cases[] = {
        {u"10.0.0.1", u""},        {u"010.0.0.1", u""},   {u"08.1.1.1", u"08"},
        {u"1.2.019.", u"019"},     {u"1.09.08.1", u"09"}, {u"0x08.1.1.1", u""},
        {u"8.9.98.1", u""},        {u"0", u""},           {u"", u""},
        {u"10.0.0.0080", u"0080"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invalid_octal_part(c.text), TextView(c.part)) << test::utf8(c.text);
        // The same rule as the parser's: a refused part makes the address none.
        if (!TextView(c.part).empty()) {
            // Only this direction holds: an empty part does not promise that the text parses, so
            // those rows are not tried.
            EXPECT_EQ(parse_dotted(c.text), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace kadmar
