#pragma once
// Fakes of the network facts: scripted sockets start-up and lookups, and echo requests that
// answer a fixed set of addresses, replying highest token first so that order matters; and the
// promise every real echo method must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <thread>

#include "net/ping.h"
#include "net/sockets.h"

namespace kadmar::test {

// Counts its start-ups and clean-ups; converts to the SocketFacts the code takes.
class FakeSockets {
  public:
    operator SocketFacts() {
        return {[this] {
                    ++startups;
                    return start;
                },
                [this] {
                    ++cleanups;
                    return cleanup_ok;
                },
                [this] { return name; },
                [this](const std::string& n) -> std::optional<HostAddresses> {
                    looked_up.push_back(n);
                    if (entry) return entry;
                    if (!address) return std::nullopt;
                    return HostAddresses{*address};
                },
                [this] {
                    ++route_queries;
                    return route;
                }};
    }

    SocketsStartup start{true, 0x0202, 100};
    bool cleanup_ok = true;
    HostName name{std::string("vm"), 0};
    // The host entry: `entry` when set, else one address (none: no entry at all).
    std::optional<std::vector<std::uint8_t>> address = std::vector<std::uint8_t>{192, 168, 1, 33};
    std::optional<HostAddresses> entry;
    std::optional<Ipv4> route;  // the default route's address
    int startups = 0, cleanups = 0, route_queries = 0;
    std::vector<std::string> looked_up;
};

// Hands the scan an echo that the test keeps.
class EchoRef : public Echo {
  public:
    explicit EchoRef(Echo& e) : e_(e) {}
    void start(std::uint32_t token, const Text& address) override { e_.start(token, address); }
    std::vector<EchoResult> collect(std::chrono::milliseconds most) override {
        return e_.collect(most);
    }
    void reserve(std::size_t in_flight) override { e_.reserve(in_flight); }
    std::vector<Text> limits() const override { return e_.limits(); }
    bool met_load() const override { return e_.met_load(); }
    std::optional<std::uint64_t> dropped() const override { return e_.dropped(); }

  private:
    Echo& e_;
};

class FakeEcho : public Echo {
  public:
    void start(std::uint32_t token, const Text& address) override {
        tried.push_back(address);
        if (lines_written) lines_at_start.push_back(lines_written());
        in_flight[token] = address;
        max_in_flight = std::max(max_in_flight, in_flight.size());
    }
    std::vector<EchoResult> collect(std::chrono::milliseconds) override {
        ++collects;
        if (in_flight.empty()) return {};
        const auto last = std::prev(in_flight.end());
        EchoResult r{last->first, answering.count(last->second) ? PingStatuses{11010, 0}
                                                                : PingStatuses{0, 11010}};
        in_flight.erase(last);
        return {r};
    }

    std::set<Text> answering;
    std::vector<Text> tried;
    std::map<std::uint32_t, Text> in_flight;
    std::size_t max_in_flight = 0;
    int collects = 0;
    std::function<std::size_t()> lines_written;  // the report's scan lines so far
    std::vector<std::size_t> lines_at_start;
};

// Echo requests that follow a script per address: what each ask of it gives, in turn (the last
// outcome repeats). Replies come highest token first, one per collect. `load_from` names the
// address whose return makes met_load() true (empty: never; "*": from the start).
class ScriptedEcho : public Echo {
  public:
    // Doubt: a silence the echo cannot vouch for.
    enum Outcome { Answer, Silence, Doubt, Error, Refused };
    void start(std::uint32_t token, const Text& address) override {
        tried.push_back(address);
        if (ip) ip_at_start.push_back(ip());
        in_flight[token] = address;
        max_in_flight = std::max(max_in_flight, in_flight.size());
    }
    std::vector<EchoResult> collect(std::chrono::milliseconds) override {
        if (in_flight.empty()) return {};
        const auto last = std::prev(in_flight.end());
        const Text address = last->second;
        const auto& outcomes = script[address];
        const std::size_t ask = asks[address]++;
        const Outcome o = outcomes.empty() ? Silence : outcomes[std::min(ask, outcomes.size() - 1)];
        EchoResult r{last->first, {}, false};
        switch (o) {
            case Answer:
                r.statuses = {kPingSuccess};
                break;
            case Silence:
                r.statuses = {kPingTimedOut};
                break;
            case Doubt:
                r.statuses = {kPingTimedOut};
                r.doubtful = true;
                break;
            case Error:
                r.statuses = {kPingGeneralFailure};
                break;
            case Refused:
                r.statuses = {kPingGeneralFailure};
                r.refused = true;
                break;
        }
        in_flight.erase(last);
        if (load_from == u"*" || address == load_from) load = true;
        return {r};
    }
    bool met_load() const override { return load || load_from == u"*"; }
    void reserve(std::size_t in_flight) override { reserved = in_flight; }
    std::vector<Text> limits() const override { return limit_lines; }
    std::optional<std::uint64_t> dropped() const override { return drops; }

    std::size_t reserved = 0;
    std::vector<Text> limit_lines;       // what bounds the window, as the system told
    std::optional<std::uint64_t> drops;  // answers the system dropped
    std::map<Text, std::vector<Outcome>> script;
    Text load_from;
    bool load = false;
    std::vector<Text> tried;
    std::map<Text, std::size_t> asks;
    std::map<std::uint32_t, Text> in_flight;
    std::size_t max_in_flight = 0;
    std::function<Text()> ip;  // the IP box, read at each start
    std::vector<Text> ip_at_start;
};

// Each OS's echo methods keep one promise: a token started again while in flight names its first
// request and comes back once, also when the first has already finished but not yet been
// collected. Methods this process may not use are passed over.
struct NamedMethod {
    IcmpMethod method;
    const char* name;
};
inline void expect_reused_tokens_come_back_once(std::initializer_list<NamedMethod> methods) {
    for (const auto& m : methods) {
        auto echo = make_echo({m.method, kEchoTimeout});
        if (!echo) continue;
        echo->start(1, u"two words");  // fails at once
        echo->start(1, u"two words");
        echo->start(2, u"127.0.0.1");
        echo->start(2, u"127.0.0.1");
        std::map<std::uint32_t, int> times;
        const auto end = std::chrono::steady_clock::now() + kEchoTimeout + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end)
            for (const auto& r : echo->collect(std::chrono::milliseconds(100))) ++times[r.token];
        EXPECT_EQ(times, (std::map<std::uint32_t, int>{{1, 1}, {2, 1}})) << m.name;
    }
}

// ... and another: an answer that came while the process did not look (not scheduled, or busy
// elsewhere) for longer than the time-out still counts. The loopback address answers at once; the
// test then sleeps past the time-out before it collects. Methods this process may not use are
// passed over.
inline void expect_answers_read_late_count(std::initializer_list<NamedMethod> methods) {
    using std::chrono::milliseconds;
    const milliseconds timeout(300);
    for (const auto& m : methods) {
        auto echo = make_echo({m.method, timeout});
        if (!echo) continue;
        echo->start(1, u"127.0.0.1");
        // Long enough for the answer to arrive; nothing collects meanwhile.
        std::this_thread::sleep_for(timeout + milliseconds(1500));
        std::vector<EchoResult> back;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (back.empty() && std::chrono::steady_clock::now() < end)
            back = echo->collect(milliseconds(100));
        ASSERT_EQ(back.size(), 1u) << m.name;
        EXPECT_TRUE(ping_answered(back[0].statuses)) << m.name;
    }
}

}  // namespace kadmar::test
