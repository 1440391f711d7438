// The names of a scan's hosts: the name services' bytes, the neighbour table's text, the MAC
// register, and the lookups' bound against a network of fakes and a clock of their own.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "net/host_names.h"
#include "net/maker_register.h"
#include "net/name_messages.h"
#include "net/neighbours.h"

namespace kadmar {
namespace {

namespace m = name_messages;
using Kind = m::PtrAnswer::Kind;

// Two bytes, the high one first as in network order: 0x8180 becomes 81 80.
std::string u16(std::uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

// Writes a dotted name as DNS carries it, each label behind its length and a zero byte at the end:
// "host2.lab" becomes 5 host2 3 lab 0. An empty text gives the zero alone. Lengths are not
// checked, so labels here must stay within the 63 bytes DNS allows.
std::string labels(std::string_view dotted) {
    std::string out;
    std::size_t start = 0;
    while (start < dotted.size()) {
        std::size_t dot = dotted.find('.', start);
        if (dot == std::string_view::npos) dot = dotted.size();
        out += static_cast<char>(dot - start);
        out.append(dotted.substr(start, dot - start));
        start = dot + 1;
    }
    return out + '\0';
}

// A server's answer to ptr_query(id, address): its header's flags, then the records.
std::string answer(std::uint16_t id, const Ipv4& address, std::uint16_t flags,
                   const std::vector<std::string>& records) {
    // Only the question is taken from this query; the header is built anew with the id, the flags,
    // one question and the number of records.
    std::string query = m::ptr_query(id, address);
    std::string out = u16(id) + u16(flags) + u16(1) +
                      u16(static_cast<std::uint16_t>(records.size())) + u16(0) + u16(0);
    // The question begins behind the 12 bytes of header. Copying it from ptr_query keeps it
    // identical to what the parser compares with.
    out += query.substr(12);
    for (const auto& r : records) out += r;
    return out;
}
// A record for the question's name (a pointer to it at offset 12).
std::string record(std::uint16_t type, const std::string& data) {
    // After the pointer come the type, class 1, a lifetime of 0x0E10, or 3600 seconds, and the
    // data with its length. The lifetime's literal needs its size given because it begins with
    // NULs.
    return "\xc0\x0c" + u16(type) + u16(1) + std::string("\0\0\x0e\x10", 4) +
           u16(static_cast<std::uint16_t>(data.size())) + data;
}

constexpr Ipv4 kHost{10, 254, 7, 2};

// The low four bits of the flags hold the server's verdict: 0 is success and 3 says that the name
// does not exist, which is final. Codes 2 and 5, and a truncated answer without records, count as
// failures.
TEST(PtrAnswer, ReadsWhatTheServerSays) {
    const std::string ptr = record(12, labels("host2.lab.example"));
    // RFC 2317's delegation: a CNAME into another zone, then the PTR there.
    const std::string cname = record(5, labels("2.0-25.7.254.10.in-addr.arpa"));
    struct Case {
        const char* what;
        std::string bytes;
        // No value means that the bytes are no valid answer to this query, which is not the same
        // as an answer that reports a failure. The pointer c0 ff falls here, as it leads to offset
        // 255 in a message of 55 bytes.
        std::optional<Kind> kind;
        std::string name;
    } cases[] = {
        {"a name", answer(7, kHost, 0x8180, {ptr}), Kind::Name, "host2.lab.example"},
        {"a CNAME first", answer(7, kHost, 0x8180, {cname, ptr}), Kind::Name, "host2.lab.example"},
        {"no such name", answer(7, kHost, 0x8183, {}), Kind::NoName, ""},
        {"no PTR record", answer(7, kHost, 0x8180, {record(16, "\x03txt")}), Kind::NoName, ""},
        {"a server failure", answer(7, kHost, 0x8182, {}), Kind::Failed, ""},
        {"a refusal", answer(7, kHost, 0x8185, {}), Kind::Failed, ""},
        {"truncated, no record", answer(7, kHost, 0x8380, {}), Kind::Failed, ""},
        {"another id", answer(8, kHost, 0x8180, {ptr}), std::nullopt, ""},
        {"another question", answer(7, Ipv4{10, 254, 7, 3}, 0x8180, {ptr}), std::nullopt, ""},
        {"a query, not an answer", m::ptr_query(7, kHost), std::nullopt, ""},
        {"a name pointing forward",
         answer(7, kHost, 0x8180, {record(12, std::string("\xc0\xff", 2))}), std::nullopt, ""},
        {"a control character in a label",
         answer(7, kHost, 0x8180, {record(12, labels("a\nb.lab"))}), Kind::Name, "a?b.lab"},
    };
    for (const auto& c : cases) {
        const auto got = m::parse_ptr_answer(c.bytes, 7, kHost);
        // Must hold before the kinds are compared, because c.kind is dereferenced below.
        ASSERT_EQ(got.has_value(), c.kind.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->kind, *c.kind) << c.what;
        EXPECT_EQ(got->name, c.name) << c.what;
    }
}

// An answer cut at any byte may be refused or count as failed, but must never yield a shortened
// name.
TEST(PtrAnswer, EveryCutGivesNoName) {
    const std::string whole = answer(7, kHost, 0x8180, {record(12, labels("host2.lab"))});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const auto got = m::parse_ptr_answer(whole.substr(0, n), 7, kHost);
        EXPECT_FALSE(got && got->kind == Kind::Name) << n;
    }
}

TEST(PtrQuery, AsksTheReversedName) {
    const std::string q = m::ptr_query(0x1234, Ipv4{192, 168, 1, 20});
    // Flags 0x0100 ask the server to recurse. One question follows, and six zero bytes are the
    // three empty record counts.
    EXPECT_EQ(q.substr(0, 12), u16(0x1234) + u16(0x0100) + u16(1) + std::string(6, '\0'));
    EXPECT_EQ(q.substr(12), labels("20.1.168.192.in-addr.arpa") + u16(12) + u16(1));
}

// IPv6 servers are passed over without using up one of the three places. The keyword must match as
// a whole, so "nameservers" is ignored, and an address with a part of 256 or with only three parts
// is dropped.
TEST(NameServers, TakesTheFirstThreeIpv4Servers) {
    struct Case {
        const char* conf;
        std::vector<Ipv4> want;
    } cases[] = {
        {"nameserver 10.0.0.53\n", {{10, 0, 0, 53}}},
        {"# nameserver 1.1.1.1\n; x\nsearch lab\n  nameserver\t10.0.0.1  # first\r\n",
         {{10, 0, 0, 1}}},
        {"nameserver ::1\nnameserver fe80::1%eth0\nnameserver 10.1.1.1", {{10, 1, 1, 1}}},
        {"nameserver 10.0.0.256\nnameserver 10.0.0\nnameservers 10.0.0.9\n", {}},
        {"nameserver 1.0.0.1\nnameserver 1.0.0.2\nnameserver 1.0.0.3\nnameserver 1.0.0.4\n",
         {{1, 0, 0, 1}, {1, 0, 0, 2}, {1, 0, 0, 3}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(m::name_servers(c.conf), c.want) << c.conf;
}

// A node-status answer with these names (15 bytes, suffix, group or not).
struct NbName {
    std::string name;
    unsigned char suffix;
    bool group;
};
// Each name takes 18 bytes: 15 of text, the suffix and two of flags, whose top bit marks a group.
// The count ahead of them is one byte, so the list must stay below 256 names.
std::string node_status(std::uint16_t id, const std::vector<NbName>& names) {
    std::string data(1, static_cast<char>(names.size()));
    for (const auto& n : names) {
        std::string padded = n.name;
        // Shorter names are filled up with blanks; one beyond 15 bytes would be cut.
        padded.resize(15, ' ');
        data += padded;
        data += static_cast<char>(n.suffix);
        data += n.group ? std::string("\x84\x00", 2) : std::string("\x04\x00", 2);
    }
    data += std::string(6, '\x02') + std::string(40, '\0');  // the unit id and statistics
    std::string q = m::node_status_request(id);
    // The answer carries no question. It repeats the request's encoded name, 34 bytes from offset
    // 12, and puts type, class, lifetime and length before the data.
    return u16(id) + u16(0x8400) + u16(0) + u16(1) + u16(0) + u16(0) + q.substr(12, 34) +
           u16(0x21) + u16(1) + std::string(4, '\0') +
           u16(static_cast<std::uint16_t>(data.size())) + data;
}

// With suffix 00 the first name that is no group is the machine's and the first group is its
// workgroup. Hence the browser's group of suffix 01 and HOST2 with suffix 20 are passed over, and
// OTHER comes too late.
TEST(NodeStatus, TheMachinesNameAndWorkgroup) {
    const std::string whole = node_status(9, {{"\x01\x02__MSBROWSE__\x02", 0x01, true},
                                              {"HOST2", 0x20, false},
                                              {"LAB", 0x00, true},
                                              {"HOST2", 0x00, false},
                                              {"LAB", 0x1e, true},
                                              {"OTHER", 0x00, false}});
    const auto got = m::parse_node_status(whole, 9);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "HOST2");
    EXPECT_EQ(got->workgroup, "LAB");
    EXPECT_FALSE(m::parse_node_status(whole, 10)) << "another id";
    // The last 46 bytes are the unit id and the statistics, 6 and 40. The cuts stop short of them,
    // so each one loses part of the names or what precedes them.
    for (std::size_t n = 0; n < whole.size() - 46; ++n)
        EXPECT_FALSE(m::parse_node_status(whole.substr(0, n), 9)) << n;
    // A count of names beyond the record.
    std::string over = whole;
    // The count lies behind the header, the name and the record's 10 bytes of type, class,
    // lifetime and length. 255 names would need 4590 bytes, far more than the record holds.
    over[12 + 34 + 10] = static_cast<char>(0xff);
    EXPECT_FALSE(m::parse_node_status(over, 9));
    // A machine with no workgroup name, and one with no name of suffix 00 at all.
    const auto alone = m::parse_node_status(node_status(1, {{"PRN", 0x00, false}}), 1);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->name, "PRN");
    EXPECT_EQ(alone->workgroup, std::nullopt);
    // An answer without a fitting name is still an answer, only with its fields empty.
    const auto none = m::parse_node_status(node_status(1, {{"PRN", 0x20, false}}), 1);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->name, std::nullopt);
}

// Each byte of the 16-byte name is sent as two letters, one per half byte counted from A: the
// star, 0x2A, becomes C and K, and the 15 zero bytes after it become 30 letters A.
TEST(NodeStatus, TheRequestAsksForStar) {
    const std::string r = m::node_status_request(0x0102);
    // Header 12, name 34, type and class 4. A shorter request stops here, before substr could
    // throw.
    ASSERT_EQ(r.size(), 50u);
    // The literal is split because \x20 directly before CK would take the C as another hexadecimal
    // digit.
    EXPECT_EQ(r.substr(12, 3), std::string("\x20"
                                           "CK",
                                           3));
    EXPECT_EQ(r.substr(15, 31), std::string(30, 'A') + '\0');
    EXPECT_EQ(r.substr(46), u16(0x21) + u16(1));
}

// Bit 0x2 of the flags marks a complete entry, so 0x6 passes and 0x0 does not. A MAC of zeros is
// dropped even when marked complete, as are other hardware types and malformed addresses; the MACs
// kept come out in lower case.
TEST(ProcNetArp, OnlyCompleteEthernetEntries) {
    const char* text =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "10.254.7.2       0x1         0x2         02:00:0A:FE:07:02     *        br0\n"
        "10.254.7.9       0x1         0x0         00:00:00:00:00:00     *        br0\n"
        "10.254.7.10      0x1         0x6         02:00:0a:fe:07:0a     *        br0\n"
        "10.254.7.11      0x1         0x2         00:00:00:00:00:00     *        br0\n"
        "10.254.7.12      0x20        0x2         02:00:0a:fe:07:0c     *        ib0\n"
        "10.254.7.300     0x1         0x2         02:00:0a:fe:07:0d     *        br0\n"
        "10.254.7.14      0x1         0x2         02:00:0a:fe:07        *        br0\n"
        "garbage\n";
    const Neighbours want = {{host_order(Ipv4{10, 254, 7, 2}), "02:00:0a:fe:07:02"},
                             {host_order(Ipv4{10, 254, 7, 10}), "02:00:0a:fe:07:0a"}};
    EXPECT_EQ(parse_proc_net_arp(text), want);
    EXPECT_TRUE(parse_proc_net_arp("").empty());
}

// Covers what a plain split at commas would get wrong: commas, doubled quotes and a line break
// inside quotes, with both kinds of line end. The three 70B3D5 rows are nested blocks of 24, 28
// and 36 bits, and the last two rows must be ignored.
constexpr char kRegisterCsv[] =
    "Registry,Assignment,Organization Name,Organization Address\n"
    "MA-L,001122,\"Maker, One \"\"Big\"\"\",\"Street 1, Town\"\r\n"
    "MA-L,70B3D5,IEEE Registration Authority,\n"
    "MA-S,70B3D5F2F,Small Block Ltd,\"Polbina st., 3/1\nMoscow\"\n"
    "MA-M,70B3D57,Middle Block,\n"
    "MA-L,001122,Second Claim,\n"
    "MA-L,00112,Too Short,\n"
    "MA-L,ZZ1122,Not Hex,\n";

// All of 70:b3:d5 belongs to the 24-bit block, but f2:f reaches the 36-bit entry and 7 the 28-bit
// one; 12 matches neither and falls back to the widest.
TEST(MakerRegister, TheLongestBlockNamesTheMaker) {
    MakerRegister r;
    r.add_csv(kRegisterCsv);
    // Comes after the last add_csv and before the first question to the register.
    r.finish();
    struct Case {
        const char* mac;
        std::optional<std::string> maker;
    } cases[] = {
        {"00:11:22:33:44:55", "Maker, One \"Big\""},  // the first claim of a block stays
        {"00-11-22-AA-BB-CC", "Maker, One \"Big\""},
        {"70:b3:d5:f2:f0:01", "Small Block Ltd"},
        {"70:b3:d5:7a:00:01", "Middle Block"},
        {"70:b3:d5:12:34:56", "IEEE Registration Authority"},
        {"00:11:23:00:00:00", std::nullopt},
        {"02:11:22:33:44:55", std::nullopt},  // locally administered
        {"01:11:22:33:44:55", std::nullopt},  // a group address
        {"00:11:22:33:44", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(maker_of(r, c.mac), c.maker) << c.mac;
}

// The text is a count of seconds since 1970, a line end allowed. 951782400 is exactly 11016 days,
// which lands on the leap day of 2000; a text without a number gives no date.
TEST(MakerRegister, TheDateOfLastUpdate) {
    EXPECT_EQ(register_date("1661630937\n"), "2022-08-27");
    EXPECT_EQ(register_date("0"), "1970-01-01");
    EXPECT_EQ(register_date("951782400"), "2000-02-29");
    EXPECT_EQ(register_date(""), std::nullopt);
    EXPECT_EQ(register_date("x1"), std::nullopt);
}

// A network of fakes on a clock of its own: what each request gets back and when.
class FakeNet {
  public:
    using Clock = Datagrams::Clock;
    // Only receive moves this time, so the tests do not really wait and their durations are exact.
    Clock::time_point now{std::chrono::seconds(1000)};
    struct Reply {
        std::chrono::milliseconds after;
        Ipv4 from;
        std::uint16_t port;
        // Built from the request, so that a reply can carry its id.
        std::function<std::string(std::string_view request)> bytes;
    };
    // Replies to a request sent to (address, port).
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::vector<Reply>> replies;
    // Counts requests also where no reply is set up, which shows who was asked and how often.
    std::map<std::pair<std::uint32_t, std::uint16_t>, int> sent;

    class Socket final : public Datagrams {
      public:
        explicit Socket(FakeNet& net) : net_(net) {}
        bool send(const Ipv4& to, std::uint16_t port, std::string_view bytes) override {
            const auto key = std::make_pair(host_order(to), port);
            ++net_.sent[key];
            for (const auto& r : net_.replies[key])
                queue_.insert({net_.now + r.after, Datagram{r.from, r.port, r.bytes(bytes)}});
            return true;
        }
        std::optional<Datagram> receive(Clock::time_point until) override {
            // A datagram due exactly at the deadline is still delivered, and time jumps to its
            // arrival. max keeps the clock from running back when it was already due.
            if (!queue_.empty() && queue_.begin()->first <= until) {
                auto d = queue_.begin()->second;
                net_.now = std::max(net_.now, queue_.begin()->first);
                queue_.erase(queue_.begin());
                return d;
            }
            // Nothing came in time, so the whole wait is spent at once.
            net_.now = std::max(net_.now, until);
            return std::nullopt;
        }

      private:
        FakeNet& net_;
        std::multimap<Clock::time_point, Datagram> queue_;
    };

    // The callbacks point back at this object, so it must outlive the sources made from it.
    HostNameSources sources(std::vector<Ipv4> servers, Neighbours neighbours = {}) {
        HostNameSources s;
        s.open = [this] { return std::make_unique<Socket>(*this); };
        s.name_servers = [servers] { return servers; };
        s.neighbours = [neighbours] { return neighbours; };
        s.maker = [](const std::string& mac) -> std::optional<std::string> {
            return mac.starts_with("00:11:22") ? std::optional<std::string>("Maker One")
                                               : std::nullopt;
        };
        s.now = [this] { return now; };
        s.first_id = 100;
        s.start = [](std::function<void()>) { return false; };  // the makers found in place
        return s;
    }
    // The server at `server` answers each PTR query for `host` with `name` (or `flags` alone).
    void ptr(const Ipv4& server, const Ipv4& host, std::optional<std::string> name,
             std::chrono::milliseconds after, std::uint16_t flags = 0x8180) {
        replies[{host_order(server), 53}].push_back(
            {after, server, 53, [host, name, flags](std::string_view q) {
                 const std::uint16_t id = *m::message_id(q);
                 // Each reply set up for a server is sent for every query to it. One meant for
                 // another host turns into an empty datagram, which name_hosts must pass over.
                 if (m::ptr_query(id, host) != q) return std::string();  // not for this host
                 return answer(
                     id, host, flags,
                     name ? std::vector{record(12, labels(*name))} : std::vector<std::string>{});
             }});
    }
    // With from set, the reply claims another sender than the host that was asked.
    void netbios(const Ipv4& host, const std::string& name, std::chrono::milliseconds after,
                 std::optional<Ipv4> from = std::nullopt) {
        replies[{host_order(host), 137}].push_back(
            {after, from.value_or(host), 137, [name](std::string_view q) {
                 return node_status(*m::message_id(q), {{name, 0, false}, {"LAB", 0, true}});
             }});
    }
};

constexpr Ipv4 kServer{10, 254, 7, 53}, kSecond{10, 254, 7, 54};
constexpr Ipv4 kA{10, 254, 7, 2}, kB{10, 254, 7, 5}, kC{10, 254, 7, 77};
using std::chrono::milliseconds;

// Of the three hosts one has everything, one has only a MAC, as its server knows no name, and one
// has a DNS name at 799 ms while its node status at 900 ms misses the bound of 800.
TEST(HostNames, EveryNameThatCameInTime) {
    FakeNet net;
    net.ptr(kServer, kA, "a.lab", milliseconds(5));
    net.ptr(kServer, kB, std::nullopt, milliseconds(5), 0x8183);  // no such name
    net.netbios(kA, "HOST-A", milliseconds(20));
    net.netbios(kC, "HOST-C", milliseconds(900));  // past the bound
    net.ptr(kServer, kC, "c.lab", milliseconds(799));
    const Neighbours nb = {{host_order(kA), "00:11:22:00:00:02"},
                           {host_order(kB), "02:00:00:00:00:05"}};
    const auto start = net.now;
    const auto got = name_hosts({kA, kB, kC}, net.sources({kServer}, nb), milliseconds(800));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (HostNames{kA, "a.lab", "HOST-A", "LAB", "00:11:22:00:00:02", "Maker One"}));
    EXPECT_EQ(got[1], (HostNames{kB, std::nullopt, std::nullopt, std::nullopt, "02:00:00:00:00:05",
                                 std::nullopt}));
    EXPECT_EQ(got[2],
              (HostNames{kC, "c.lab", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    // Some node statuses never come in time, so the wait lasts to the bound and ends exactly
    // there.
    EXPECT_EQ(net.now - start, milliseconds(800)) << "never past the bound";
    for (const Ipv4& h : {kA, kB, kC}) EXPECT_EQ((net.sent[{host_order(h), 137}]), 1);
}

TEST(HostNames, DoneAsSoonAsAllCame) {
    FakeNet net;
    for (const Ipv4& h : {kA, kB}) {
        net.ptr(kServer, h, "x.lab", milliseconds(3));
        net.netbios(h, "X", milliseconds(10));
    }
    const auto start = net.now;
    const auto got = name_hosts({kA, kB, kA}, net.sources({kServer}), milliseconds(800));
    // The last answer arrives at 10 ms, and nothing remains to wait for after it.
    EXPECT_EQ(net.now - start, milliseconds(10));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], got[0]) << "the same address twice is asked once";
    EXPECT_EQ((net.sent[{host_order(kA), 137}]), 1);
    // One query for each of the two different hosts; the repeated one adds none.
    EXPECT_EQ((net.sent[{host_order(kServer), 53}]), 2);
}

// A reported failure and plain silence both lead to the second server, so each server sees two
// queries, one per host.
TEST(HostNames, TheNextServerOnceForWhatFailedOrDidNotCome) {
    FakeNet net;
    net.ptr(kServer, kA, std::nullopt, milliseconds(2), 0x8182);  // a failure
    // kB's first answer never comes; the second server knows both.
    net.ptr(kSecond, kA, "a.second", milliseconds(2));
    net.ptr(kSecond, kB, "b.second", milliseconds(2));
    const auto got = name_hosts({kA, kB}, net.sources({kServer, kSecond}), milliseconds(800));
    EXPECT_EQ(got[0].name, "a.second");
    EXPECT_EQ(got[1].name, "b.second");
    EXPECT_EQ((net.sent[{host_order(kServer), 53}]), 2);
    EXPECT_EQ((net.sent[{host_order(kSecond), 53}]), 2);
    EXPECT_EQ((net.sent[{host_order(kA), 137}]), 1) << "the node-status request goes once";
}

TEST(HostNames, AnswersFromElsewhereDoNotCount) {
    FakeNet net;
    // A name server's answer from an address that is none, a node status from another host.
    net.replies[{host_order(kServer), 53}].push_back(
        {milliseconds(1), kC, 53, [](std::string_view q) {
             // Id and question are right, so only the sender's address can make this answer count
             // for nothing.
             return answer(*m::message_id(q), kA, 0x8180, {record(12, labels("forged"))});
         }});
    net.netbios(kA, "FORGED", milliseconds(1), kC);
    const auto got = name_hosts({kA}, net.sources({kServer}), milliseconds(300));
    EXPECT_EQ(got[0].name, std::nullopt);
    EXPECT_EQ(got[0].netbios, std::nullopt);
}

TEST(HostNames, NoSocketStillGivesTheMacs) {
    FakeNet net;
    auto s = net.sources({kServer}, {{host_order(kA), "00:11:22:00:00:02"}});
    // Without a socket no name can be asked for, but the MACs come from the neighbour table and
    // the makers from the register, and neither needs one.
    s.open = [] { return std::unique_ptr<Datagrams>(); };
    const auto got = name_hosts({kA}, s, milliseconds(800));
    EXPECT_EQ(got[0].mac, "00:11:22:00:00:02");
    EXPECT_EQ(got[0].maker, "Maker One");
    EXPECT_EQ(got[0].name, std::nullopt);
}

}  // namespace
}  // namespace kadmar
