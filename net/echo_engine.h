#pragma once
// What the echo implementations of both OSes share: the contract's bookkeeping (a token in
// flight names one request, and each started token comes back once), the collect loop, and the
// probe of the loopback address.
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "net/ping.h"

namespace kadmar {

class PolledEcho : public Echo {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // `now` is the clock every time-out is measured by (tests give one of their own).
    explicit PolledEcho(Now now = Clock::now) : now_(std::move(now)) {}

    // A token still in flight (started and not yet handed out by collect) names its request:
    // starting it again is ignored, so it still comes back once.
    void start(std::uint32_t token, const Text& address) final;
    // What has arrived is taken before any time-out is applied: a process that was not
    // scheduled for a while still counts the answers that came in time.
    std::vector<EchoResult> collect(std::chrono::milliseconds most) final;
    bool met_load() const final { return load_; }

  protected:
    // Starts one request; its result goes out through finish(), at once or later.
    virtual void begin(std::uint32_t token, const Text& address) = 0;
    // Takes, without waiting, what has arrived (replies, exited children, completions).
    virtual void receive() = 0;
    // Finishes what ran out of time by `now`, a moment before the last receive() began.
    virtual void advance(Clock::time_point now) = 0;
    // The latest time the loop may wait until before advance() is due again, at most `until`.
    virtual Clock::time_point next_check(Clock::time_point until) const = 0;
    // Waits until something may have arrived, or `until` at most.
    virtual void wait_until(Clock::time_point until) = 0;

    Clock::time_point now() const { return now_(); }
    void finish(std::uint32_t token, PingStatuses statuses, bool refused = false,
                bool doubtful = false);
    // Something showed that answers may be lost (see Echo::met_load).
    void note_load() { load_ = true; }

  private:
    Now now_;
    bool load_ = false;
    std::set<std::uint32_t> outstanding_;
    std::vector<EchoResult> ready_;
};

// `echo` once one request to 127.0.0.1 has come back within `most` and `sent` accepts its
// statuses (it shows the method may send); else null.
std::unique_ptr<Echo> probed_on_loopback(std::unique_ptr<Echo> echo,
                                         const std::function<bool(const PingStatuses&)>& sent,
                                         std::chrono::milliseconds most);

}  // namespace kadmar
