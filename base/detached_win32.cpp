// A native thread, not a detached std::thread: MinGW's std::thread goes through its static
// pthread layer, and detached there under load (ten runs at once under Wine) about one run in
// fifty faulted, a worker started with a null argument or the heap found damaged.
#include <windows.h>

#include <memory>

#include "base/detached.h"

namespace kadmar {
namespace {

DWORD WINAPI run_job(void* job) {
    const std::unique_ptr<std::function<void()>> own(static_cast<std::function<void()>*>(job));
    (*own)();
    return 0;
}

}  // namespace

bool start_detached(std::function<void()> job) {
    auto own = std::make_unique<std::function<void()>>(std::move(job));
    const HANDLE h = CreateThread(nullptr, 0, run_job, own.get(), 0, nullptr);
    if (h == nullptr) return false;
    own.release();  // the thread's now
    CloseHandle(h);
    return true;
}

}  // namespace kadmar
