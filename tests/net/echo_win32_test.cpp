// The Windows echo requests and sockets facts against this machine (under Wine as on Windows).
// Only loopback addresses and names that the hosts file settles are sent to, so nothing leaves
// the machine.
#include <gtest/gtest.h>
// clang-format off
#include <winsock2.h>  // before anything that includes windows.h
#include <iphlpapi.h>
#include <windows.h>
// clang-format on

#include <fstream>
#include <map>
#include <sstream>

#include "net/local_address.h"
#include "net/ping_win32.h"
#include "net/scan.h"
#include "net/sockets.h"
#include "start/machine.h"
#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Whether a name that no hosts file knows can be asked about without leaving the machine: Wine
// hands lookups to the Linux resolver, which asks the name servers of Z:\etc\resolv.conf.
bool lookups_stay_local() {
    std::ifstream conf("Z:\\etc\\resolv.conf");
    if (!conf) return false;
    for (std::string line; std::getline(conf, line);) {
        std::istringstream words(line);
        std::string key, server;
        if (words >> key >> server && key == "nameserver" && server.rfind("127.", 0) != 0)
            return false;
    }
    return true;
}

// Collects until every one of `tokens` came back, each exactly once; bounded in time.
std::map<std::uint32_t, bool> collect_all(Echo& echo, std::size_t tokens) {
    std::map<std::uint32_t, bool> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < tokens && std::chrono::steady_clock::now() < end)
        for (const auto& r : echo.collect(std::chrono::milliseconds(100))) {
            EXPECT_EQ(got.count(r.token), 0u) << "token " << r.token << " came back twice";
            got[r.token] = ping_answered(r.statuses);
        }
    return got;
}

// Under Wine the ICMP API needs an ICMP socket of the Linux host: root, or a group that
// net.ipv4.ping_group_range admits.
bool icmp_permitted() {
    auto echo = make_echo({IcmpMethod::IcmpApi, kEchoTimeout});
    if (!echo) return false;
    echo->start(0, u"127.0.0.1");
    return collect_all(*echo, 1)[0];
}

constexpr char kNoIcmp[] = "the ICMP API may not send from this process";

TEST(EchoWin32, WmiIsAskedOnceAndTheIcmpApiStandsInWhereTheClassIsMissing) {
    const WmiPing wmi = probe_wmi_ping(std::chrono::seconds(5));
    if (under_wine()) {
        // Wine's WMI has no Win32_PingStatus.
        EXPECT_EQ(wmi, WmiPing::ClassMissing);
    }
    // Whichever way was chosen, the loopback address answers; without WMI and without
    // permission to send there is no echo at all, rather than one to which nothing answers.
    auto echo = make_echo({});
    if (wmi == WmiPing::Works || icmp_permitted()) {
        ASSERT_TRUE(echo);
        echo->start(1, u"127.0.0.1");
        EXPECT_EQ(collect_all(*echo, 1), (std::map<std::uint32_t, bool>{{1, true}}));
    } else {
        EXPECT_FALSE(echo);
    }

    // WMI itself answers exactly when the probe found it working.
    auto through_wmi = make_echo({IcmpMethod::Wmi, kEchoTimeout});
    if (!through_wmi) {
        EXPECT_EQ(wmi, WmiPing::Unavailable);
        return;
    }
    through_wmi->start(2, u"127.0.0.1");
    through_wmi->start(3, u"it's");  // quoted in the query, answers nothing
    EXPECT_EQ(collect_all(*through_wmi, 2),
              (std::map<std::uint32_t, bool>{{2, wmi == WmiPing::Works}, {3, false}}));
}

TEST(EchoWin32, IcmpApiAnswersLoopbackOnly) {
    struct Target {
        Text text;
        bool answers;
    };
    std::vector<Target> targets = {
        {u"127.0.0.1", true},   {u"127.0.0.2", true},     {u"localhost", true},
        {u"", false},           {u"two words", false},    {u"tab\there", false},
        {u"127.0.0.1'", false}, {Text(300, u'a'), false},
    };
    if (lookups_stay_local())
        targets.push_back({u"no-such-host.invalid", false});
    else
        std::cout
            << "[ INFO ] a name server off this machine is configured: no unknown name asked\n";
    if (!icmp_permitted()) GTEST_SKIP() << kNoIcmp;
    auto echo = make_echo({IcmpMethod::IcmpApi, kEchoTimeout});
    ASSERT_TRUE(echo);
    std::uint32_t token = 100;
    for (const auto& t : targets) echo->start(token++, t.text);
    const auto got = collect_all(*echo, targets.size());
    ASSERT_EQ(got.size(), targets.size());
    token = 100;
    for (const auto& t : targets) EXPECT_EQ(got.at(token++), t.answers) << test::utf8(t.text);
}

TEST(EchoWin32, ManyRequestsInFlightEachComeBackOnce) {
    if (!icmp_permitted()) GTEST_SKIP() << kNoIcmp;
    auto echo = make_echo({IcmpMethod::IcmpApi, kEchoTimeout});
    ASSERT_TRUE(echo);
    constexpr std::uint32_t kCount = 254;
    for (std::uint32_t i = 1; i <= kCount; ++i) echo->start(i, u"127.0.1." + decimal(i));
    const auto got = collect_all(*echo, kCount);
    ASSERT_EQ(got.size(), kCount);
    for (const auto& [token, answered] : got) EXPECT_TRUE(answered) << "127.0.1." << token;
}

TEST(EchoWin32, ScanOfTheLoopbackNetWritesEveryAddressInOrder) {
    test::FakeView view;
    test::FakeHost host;
    Report report(host, view, u"C:\\r\\");
    const ReportSources s = machine_sources();
    view.texts[Control::IP] = u"127.0.0.";
    view.texts[Control::IP_END] = u"12";
    const bool can_send =
        probe_wmi_ping(std::chrono::seconds(5)) == WmiPing::Works || icmp_permitted();
    const auto echo = s.echo();
    FUN_IP(
        report, [&] { return FUN_Local_IP(view, s.sockets); }, echo.get(), s.scan_parallel);
    Text want;
    for (int i = 1; i <= 12 && can_send; ++i) want += u" IP -  127.0.0." + decimal(i) + u"\r\n";
    report.flush();
    EXPECT_EQ(host.files[report.path()], want);
    EXPECT_EQ(view.text(Control::Progress_1), Text(12, kProgressChar));
    EXPECT_EQ(view.text(Control::IP), u"127.0.0.12");
    EXPECT_EQ(view.messages, can_send ? std::vector<Text>{} : std::vector<Text>{kNoEchoMessage});
}

TEST(EchoWin32, AnAnswerReadAfterItsTimeOutStillCounts) {
    test::expect_answers_read_late_count({{IcmpMethod::IcmpApi, "ICMP API"}});
    // WMI only where its class can ping at all (Wine has none).
    if (probe_wmi_ping(std::chrono::seconds(2)) == WmiPing::Works)
        test::expect_answers_read_late_count({{IcmpMethod::Wmi, "WMI"}});
}

TEST(EchoWin32, AReusedTokenComesBackOnce) {
    test::expect_reused_tokens_come_back_once(
        {{IcmpMethod::Wmi, "WMI"}, {IcmpMethod::IcmpApi, "ICMP API"}});
}

TEST(EchoWin32, ForeignMethodsGiveNoEcho) {
    for (const auto m : {IcmpMethod::Datagram, IcmpMethod::Raw, IcmpMethod::Command})
        EXPECT_FALSE(make_echo({m, kEchoTimeout}));
}

TEST(SocketsWin32, StartupAgreesOnVersion11WithSockets) {
    const SocketFacts s = system_sockets();
    const SocketsStartup up = s.startup();
    EXPECT_TRUE(up.ok);
    EXPECT_EQ(up.version, 0x0101);
    EXPECT_GT(up.max_sockets, 0);
    EXPECT_TRUE(s.cleanup());
}

TEST(SocketsWin32, HostNameIsTheComputerName) {
    const SocketFacts s = system_sockets();
    ASSERT_TRUE(s.startup().ok);
    const HostName h = s.host_name();
    EXPECT_TRUE(s.cleanup());
    ASSERT_TRUE(h.name);
    wchar_t env[256] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"COMPUTERNAME", env, 256), 0u);
    // The computer name is the host name in capitals, cut to 15 characters.
    std::string upper = h.name->substr(0, 15);
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string computer;
    for (const wchar_t* p = env; *p; ++p) computer += static_cast<char>(*p);
    EXPECT_EQ(upper, computer);
    if (under_wine()) {
        std::ifstream in("Z:\\etc\\hostname");
        std::string linux_name;
        if (in >> linux_name) {
            EXPECT_EQ(*h.name, linux_name);
        }
    }
}

bool has_other_than_loopback() {
    ULONG size = 0;
    GetIpAddrTable(nullptr, &size, FALSE);
    std::vector<unsigned char> buf(size);
    auto* t = reinterpret_cast<MIB_IPADDRTABLE*>(buf.data());
    if (size == 0 || GetIpAddrTable(t, &size, FALSE) != NO_ERROR) return false;
    for (DWORD i = 0; i < t->dwNumEntries; ++i)
        if ((t->table[i].dwAddr & 0xff) != 127 && t->table[i].dwAddr != 0) return true;
    return false;
}

TEST(SocketsWin32, LocalAddressIsNotLoopbackWhenTheMachineHasAnother) {
    test::FakeView view;
    const Text ip = FUN_Local_IP(view, system_sockets());
    EXPECT_TRUE(view.messages.empty());
    const auto a = parse_dotted(ip);
    ASSERT_TRUE(a) << test::utf8(ip);
    if (has_other_than_loopback()) {
        EXPECT_FALSE(is_loopback(*a)) << test::utf8(ip);
    }
}

}  // namespace
}  // namespace kadmar
