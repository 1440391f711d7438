#include "base/bounded.h"

#include <atomic>

#include "base/detached.h"

namespace kadmar {
namespace {

std::atomic<int> g_workers{0};

class SteadyWaitClock final : public WaitClock {
  public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& came,
                    time_point until, const std::function<bool()>& ready) const override {
        return came.wait_until(lock, until, ready);
    }
};

}  // namespace

const WaitClock& steady_wait_clock() {
    static const SteadyWaitClock clock;
    return clock;
}

bool start_worker(std::function<void()> job) {
    if (g_workers.fetch_add(1) >= kMaxWorkers) {
        g_workers.fetch_sub(1);
        return false;
    }
    if (start_detached([job = std::move(job)] {
            job();
            g_workers.fetch_sub(1);
        }))
        return true;
    g_workers.fetch_sub(1);
    return false;
}

}  // namespace kadmar
