#pragma once
// Fakes of the network facts: scripted sockets start-up and lookups, and echo requests that
// answer a fixed set of addresses, replying highest token first so that order matters.
#include <algorithm>
#include <map>
#include <set>

#include "net/ip_lokal_mod.h"
#include "net/ping.h"

namespace kadmar::test {

class FakeSockets : public SocketFacts {
  public:
    SocketsStartup startup() override {
        ++startups;
        return start;
    }
    bool cleanup() override {
        ++cleanups;
        return cleanup_ok;
    }
    HostName host_name() override { return name; }
    std::optional<std::vector<std::uint8_t>> lookup(const std::string& n) override {
        looked_up.push_back(n);
        return address;
    }

    SocketsStartup start{true, 0x0202, 100};
    bool cleanup_ok = true;
    HostName name{std::string("vm"), 0};
    std::optional<std::vector<std::uint8_t>> address = std::vector<std::uint8_t>{192, 168, 1, 33};
    int startups = 0, cleanups = 0;
    std::vector<std::string> looked_up;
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

}  // namespace kadmar::test
