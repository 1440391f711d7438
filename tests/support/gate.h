#pragma once
// A query that hangs until the test lets it go, like a resolver or a mount that does not answer.
// Shared by pointer, so a worker left behind can still pass it after the test has moved on.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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

}  // namespace kadmar::test
