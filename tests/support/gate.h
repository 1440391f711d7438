#pragma once
// A query that hangs until the test lets it go, like a resolver or a mount that does not answer.
// Shared by pointer, so a worker left behind can still pass it after the test has moved on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/bounded.h"

namespace kadmar::test {

class Gate {
  public:
    static std::shared_ptr<Gate> make() { return std::make_shared<Gate>(); }
    // Blocks until open(); a safety bound keeps a broken test from hanging for good.
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    int waiting_ = 0;
};

// A clock that stands still until a query reaches `gate`, then jumps to the end of each wait: a
// deadline passes at once, with as many meanwhile calls as on the steady clock, while a query
// that answers is waited for as long as it takes.
class GateClock final : public WaitClock {
  public:
    explicit GateClock(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    time_point now() const override { return time_point(time_point::duration(now_.load())); }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& came,
                    time_point until, const std::function<bool()>& ready) const override {
        // The query's thread may not have reached the gate yet: look again shortly, up to the
        // gate's own safety bound.
        for (int i = 0; i < 30000 && !ready() && gate_->waiting() == 0; ++i)
            came.wait_for(lock, std::chrono::milliseconds(1));
        if (ready()) return true;
        if (until > now()) now_ = until.time_since_epoch().count();
        return false;
    }

  private:
    std::shared_ptr<Gate> gate_;
    mutable std::atomic<time_point::rep> now_{0};
};

}  // namespace kadmar::test
