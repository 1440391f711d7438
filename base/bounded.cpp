#include "base/bounded.h"

#include <atomic>

#include "base/detached.h"

namespace kadmar {
namespace {

std::atomic<int> g_workers{0};

}  // namespace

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
