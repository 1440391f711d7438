#pragma once
// Queries that may hang (a resolver, a network drive whose server is gone, a print server),
// asked within a deadline. Each runs on a worker thread of its own; a worker still busy when its
// caller stops waiting is left behind, detached, owning its share of the state, and its late
// answer is dropped. When the system gives no thread, the caller's choice holds: run the query
// where it is (bounded by the query's own time-outs) or take its answer as unknown.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kadmar {

// Runs `job` on a detached thread; false when no thread can be had: the system refuses one (a
// process or user thread limit), or kMaxWorkers are still running, left behind by queries that
// hang.
bool start_worker(std::function<void()> job);
inline constexpr int kMaxWorkers = 256;

// How workers are started; tests hand in one that refuses.
using WorkerStart = std::function<bool(std::function<void()> job)>;

enum class NoThread {
    RunHere,  // the query has time-outs of its own: ask it on the caller's thread
    Unknown,  // nothing bounds it: its answer is unknown
};

// The time a caller's wait is measured in: the steady clock, or a test's own, which moves only
// while a query it holds hangs, so a deadline costs the test no time.
class WaitClock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~WaitClock() = default;
    virtual time_point now() const = 0;
    // Waits on `came` (under `lock`) until `ready()` or `until`; gives ready().
    virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& came,
                            time_point until, const std::function<bool()>& ready) const = 0;
};
const WaitClock& steady_wait_clock();

struct Bound {
    std::chrono::milliseconds deadline;
    NoThread no_thread = NoThread::RunHere;
    // Called every kMeanwhileEvery while the caller waits: a window repaints.
    std::function<void()> meanwhile = {};
    WorkerStart start = start_worker;
    const WaitClock* clock = &steady_wait_clock();
};
inline constexpr std::chrono::milliseconds kMeanwhileEvery{50};

// The answer of one query running on a worker.
template <class T>
class Pending {
  public:
    // nullopt when no worker can be had.
    static std::optional<Pending> start(std::function<T()> query,
                                        const WorkerStart& start = start_worker) {
        auto state = std::make_shared<State>();
        const bool started = start([state, query = std::move(query)] {
            T answer = query();
            std::lock_guard lock(state->mutex);
            state->answer = std::move(answer);
            state->came.notify_all();
        });
        if (!started) return std::nullopt;
        return Pending(std::move(state));
    }

    // The answer once it has come; nullopt while the query runs.
    std::optional<T> answer() const {
        std::lock_guard lock(state_->mutex);
        return state_->answer;
    }

    // Waits until the answer has come, or `until`; true when it has come.
    bool wait_until(WaitClock::time_point until,
                    const WaitClock& clock = steady_wait_clock()) const {
        std::unique_lock lock(state_->mutex);
        return clock.wait_until(lock, state_->came, until,
                                [&] { return state_->answer.has_value(); });
    }

    // Waits until the answer has come or `end`, calling `meanwhile` every kMeanwhileEvery;
    // the answer, nullopt when it has not come.
    std::optional<T> wait_within(WaitClock::time_point end, const std::function<void()>& meanwhile,
                                 const WaitClock& clock) const {
        while (!wait_until(std::min(end, clock.now() + kMeanwhileEvery), clock) &&
               clock.now() < end)
            if (meanwhile) meanwhile();
        return answer();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable came;
        std::optional<T> answer;
    };
    explicit Pending(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// query(0) .. query(n - 1) all at once, each on a worker of its own; what has not answered by
// the one deadline is nullopt. Queries that get no worker run here one after another, after the
// others have started, when the bound says so.
template <class T>
std::vector<std::optional<T>> each_within(const Bound& bound, std::size_t n,
                                          std::function<T(std::size_t)> query) {
    const WaitClock& clock = *bound.clock;
    const auto end = clock.now() + bound.deadline;
    const auto shared = std::make_shared<std::function<T(std::size_t)>>(std::move(query));
    std::vector<std::optional<Pending<T>>> running(n);
    for (std::size_t i = 0; i < n; ++i)
        running[i] = Pending<T>::start([shared, i] { return (*shared)(i); }, bound.start);
    std::vector<std::optional<T>> out(n);
    if (bound.no_thread == NoThread::RunHere)
        for (std::size_t i = 0; i < n; ++i)
            if (!running[i]) out[i] = (*shared)(i);
    for (std::size_t i = 0; i < n; ++i)
        if (running[i]) out[i] = running[i]->wait_within(end, bound.meanwhile, clock);
    return out;
}

// One query within the bound; nullopt when it has not answered by the deadline.
template <class T>
std::optional<T> within(const Bound& bound, std::function<T()> query) {
    return std::move(
        each_within<T>(bound, 1, [q = std::move(query)](std::size_t) { return q(); }).front());
}

}  // namespace kadmar
