#include "net/lookup.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/bounded.h"

namespace kadmar {

struct NameLookup::Job {
    std::string name;
    Resolver resolve;
    bool cancelled = false;                     // under the queue's mutex
    std::optional<std::optional<Ipv4>> answer;  // under the queue's mutex
};

namespace {

// An idle worker waits this long for the next lookup before it ends, so the lookups of one scan,
// which come in bursts of its window, share the same few threads.
constexpr std::chrono::seconds kIdle{2};

class Queue {
  public:
    bool add(const std::shared_ptr<NameLookup::Job>& job) {
        std::lock_guard lock(mutex_);
        if (jobs_.size() >= kLookupQueue)
            std::erase_if(jobs_, [](const auto& j) { return j->cancelled; });
        if (jobs_.size() >= kLookupQueue) return false;
        jobs_.push_back(job);
        if (idle_ > 0) {
            came_.notify_one();
            return true;
        }
        if (workers_ < kLookupWorkers) {
            ++workers_;
            if (!start_worker([this] { serve(); })) --workers_;
        }
        if (workers_ > 0) return true;
        jobs_.pop_back();  // no thread to ask it at all
        return false;
    }

    void cancel(NameLookup::Job& job) {
        std::lock_guard lock(mutex_);
        job.cancelled = true;
    }

    std::optional<std::optional<Ipv4>> answer(const NameLookup::Job& job) {
        std::lock_guard lock(mutex_);
        return job.answer;
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            ++idle_;
            const bool got = came_.wait_for(lock, kIdle, [&] { return !jobs_.empty(); });
            --idle_;
            if (!got) break;
            const auto job = jobs_.front();
            jobs_.pop_front();
            if (job->cancelled) continue;
            lock.unlock();
            const std::optional<Ipv4> a = job->resolve(job->name);
            lock.lock();
            job->answer = a;
        }
        --workers_;
    }

    std::mutex mutex_;
    std::condition_variable came_;
    std::deque<std::shared_ptr<NameLookup::Job>> jobs_;
    int workers_ = 0, idle_ = 0;
};

// Workers left behind by a hanging resolver may outlive main(): the queue is never destroyed.
Queue& queue() {
    static Queue* const q = new Queue;
    return *q;
}

}  // namespace

std::shared_ptr<NameLookup> NameLookup::start(const std::string& name, Resolver resolve) {
    auto job = std::make_shared<Job>();
    job->name = name;
    job->resolve = std::move(resolve);
    if (!queue().add(job)) return nullptr;
    return std::shared_ptr<NameLookup>(new NameLookup(std::move(job)));
}

NameLookup::~NameLookup() {
    queue().cancel(*job_);
}

std::optional<std::optional<Ipv4>> NameLookup::result() const {
    return queue().answer(*job_);
}

std::optional<std::string> lookup_name(const Text& text) {
    if (text.empty() || text.size() > 253) return std::nullopt;
    for (const char16_t ch : text)
        if (ch <= u' ' || ch == 0x7f) return std::nullopt;
    return to_utf8(text);
}

}  // namespace kadmar
