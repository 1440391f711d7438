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
    // A token still in flight (started and not yet handed out by collect) names its request:
    // starting it again is ignored, so it still comes back once.
    void start(std::uint32_t token, const Text& address) final;
    std::vector<EchoResult> collect(std::chrono::milliseconds most) final;
    bool met_load() const final { return load_; }

  protected:
    using Clock = std::chrono::steady_clock;

    // Starts one request; its result goes out through finish(), at once or later.
    virtual void begin(std::uint32_t token, const Text& address) = 0;
    // Finishes what has answered or run out of time.
    virtual void advance() = 0;
    // The latest time the loop may wait until before advance() is due again, at most `until`.
    virtual Clock::time_point next_check(Clock::time_point until) const = 0;
    // Waits until `until` at most, taking what arrives (replies, children, completions).
    virtual void wait_until(Clock::time_point until) = 0;

    void finish(std::uint32_t token, PingStatuses statuses, bool refused = false);
    // Something showed that answers may be lost (see Echo::met_load).
    void note_load() { load_ = true; }

  private:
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
