#pragma once
// A thread of the system's own that runs one job and ends; nothing waits for it.
#include <functional>

namespace kadmar {

// false when the system gives no thread (a process or user thread limit).
bool start_detached(std::function<void()> job);

}  // namespace kadmar
