/*
 * Caps detached workers with one process-wide count, raised before a start and lowered when the
 * job returns.
 */
#include "base/bounded.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace kadmar {
namespace {

std::atomic<int> g_workers{0};

}  // namespace

bool start_worker(std::function<void()> job) {
    // fetch_add returns the old count: 255 takes the last place, 256 is refused and undone.
    if (g_workers.fetch_add(1) >= kMaxWorkers) {
        g_workers.fetch_sub(1);
        return false;
    }
    try {
        std::thread([job = std::move(job)] {
            job();
            g_workers.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        g_workers.fetch_sub(1);
        return false;
    }
    return true;
}

}  // namespace kadmar
