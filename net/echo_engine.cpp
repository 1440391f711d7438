#include "net/echo_engine.h"

#include <algorithm>
#include <utility>

namespace kadmar {

void PolledEcho::start(std::uint32_t token, const Text& address) {
    if (!outstanding_.insert(token).second) return;
    begin(token, address);
}

std::vector<EchoResult> PolledEcho::collect(std::chrono::milliseconds most) {
    const auto end = now() + most;
    while (true) {
        // Taken before receiving: whatever arrived by then is read before its time-out counts.
        const auto t = now();
        receive();
        advance(t);
        if (!ready_.empty() || outstanding_.empty() || now() >= end) break;
        wait_until(std::min(end, next_check(end)));
    }
    auto out = std::exchange(ready_, {});
    for (const auto& r : out) outstanding_.erase(r.token);
    return out;
}

void PolledEcho::finish(std::uint32_t token, PingStatuses statuses, bool refused, bool doubtful) {
    ready_.push_back({token, std::move(statuses), refused, doubtful});
}

std::unique_ptr<Echo> probed_on_loopback(std::unique_ptr<Echo> echo,
                                         const std::function<bool(const PingStatuses&)>& sent,
                                         std::chrono::milliseconds most) {
    if (!echo) return nullptr;
    echo->start(0, u"127.0.0.1");
    const auto end = std::chrono::steady_clock::now() + most;
    while (std::chrono::steady_clock::now() < end)
        for (const auto& r : echo->collect(std::chrono::milliseconds(50)))
            return sent(r.statuses) ? std::move(echo) : nullptr;
    return nullptr;
}

}  // namespace kadmar
