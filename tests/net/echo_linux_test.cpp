// The Linux echo requests and sockets facts against this machine. Only loopback addresses and
// names that /etc/hosts or the checks settle are used, so nothing leaves the machine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "net/ip_lokal_mod.h"
#include "net/ping.h"
#include "net/sockets.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

// Whether /etc/hosts names `name`: any other name would be asked of a name server.
bool in_etc_hosts(const std::string& name) {
    std::ifstream hosts("/etc/hosts");
    for (std::string line; std::getline(hosts, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string w;
        words >> w;  // the address
        while (words >> w)
            if (w == name) return true;
    }
    return false;
}

// Collects until every one of `tokens` came back, each exactly once; bounded in rounds.
std::map<std::uint32_t, bool> collect_all(Echo& echo, std::size_t tokens) {
    std::map<std::uint32_t, bool> got;
    for (int round = 0; round < 100 && got.size() < tokens; ++round)
        for (const auto& r : echo.collect(std::chrono::milliseconds(100))) {
            EXPECT_EQ(got.count(r.token), 0u) << "token " << r.token << " came back twice";
            got[r.token] = ping_answered(r.statuses);
        }
    return got;
}

TEST(EchoLinux, EveryPermittedMethodAnswersLoopbackOnly) {
    const struct {
        IcmpMethod method;
        const char* name;
    } methods[] = {{IcmpMethod::Datagram, "datagram socket"},
                   {IcmpMethod::Raw, "raw socket"},
                   {IcmpMethod::Command, "system ping"}};
    struct Target {
        Text text;
        bool answers;
    };
    std::vector<Target> targets = {
        {u"127.0.0.1", true},  {u"127.0.0.2", true},  {u"", false},
        {u"two words", false}, {u"tab\there", false},
    };
    if (in_etc_hosts("localhost")) targets.push_back({u"localhost", true});
    int tried = 0;
    for (const auto& m : methods) {
        auto echo = make_echo({m.method, kEchoTimeout});
        if (!echo) {
            std::cout << "[ INFO ] " << m.name << " not permitted here\n";
            continue;
        }
        ++tried;
        std::uint32_t token = 100;
        for (const auto& t : targets) echo->start(token++, t.text);
        const auto got = collect_all(*echo, targets.size());
        ASSERT_EQ(got.size(), targets.size()) << m.name;
        token = 100;
        for (const auto& t : targets)
            EXPECT_EQ(got.at(token++), t.answers) << m.name << ": " << test::utf8(t.text);
    }
    if (tried == 0) GTEST_SKIP() << "no ICMP method is permitted to this process";
}

TEST(SocketsLinux, StartupReportsVersion22AndTheFileLimit) {
    const SocketsStartup s = system_sockets().startup();
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.version, 0x0202);
    EXPECT_EQ(s.max_sockets, files.rlim_cur > 65535 ? 65535u : files.rlim_cur);
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(system_sockets().host_name().name, std::string(name));
}

bool has_default_route() {
    std::ifstream in("/proc/net/route");
    std::string line;
    while (std::getline(in, line))
        if (line.find("\t00000000\t") != std::string::npos && line.find("\t00000000\t") < 20)
            return true;
    return false;
}

TEST(SocketsLinux, LocalAddressIsNotLoopbackWhenTheMachineHasAnother) {
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    if (!in_etc_hosts(name)) GTEST_SKIP() << "the host name is not in /etc/hosts";
    test::FakeView view;
    const Text ip = FUN_Local_IP(view, system_sockets());
    EXPECT_TRUE(view.messages.empty());
    const auto a = parse_dotted(ip);
    ASSERT_TRUE(a) << test::utf8(ip);
    if (has_default_route()) {
        EXPECT_FALSE(is_loopback(*a)) << test::utf8(ip);
    }
}

}  // namespace
}  // namespace kadmar
