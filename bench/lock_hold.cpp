// Preloaded into a run (LD_PRELOAD) by bench/storm.sh: how long the run holds the report's lock,
// from the fcntl that takes it (a write lock on the lock byte, 2^62) to the close of that handle,
// which lets it go. One line per hold, in microseconds, appended to $KADMAR_HOLD_LOG.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFd = 4096;
std::atomic<std::int64_t> g_taken[kMaxFd];  // microseconds when taken, 0: not held

std::int64_t now_us() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

void took(int fd, int cmd, void* arg, int r) {
    if (r != 0 || fd < 0 || fd >= kMaxFd || (cmd != F_OFD_SETLK && cmd != F_OFD_SETLKW)) return;
    const auto* fl = static_cast<const struct flock*>(arg);
    if (fl->l_type == F_WRLCK && fl->l_start == static_cast<off_t>(std::int64_t{1} << 62))
        g_taken[fd].store(now_us());
}

using Fcntl = int (*)(int, int, ...);

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    static const Fcntl real = next<Fcntl>("fcntl");
    const int r = real(fd, cmd, arg);
    took(fd, cmd, arg, r);
    return r;
}

extern "C" int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    static const Fcntl real = next<Fcntl>("fcntl64");
    const int r = real(fd, cmd, arg);
    took(fd, cmd, arg, r);
    return r;
}

extern "C" int close(int fd) {
    static const auto real = next<int (*)(int)>("close");
    if (fd >= 0 && fd < kMaxFd) {
        if (const std::int64_t at = g_taken[fd].exchange(0); at != 0) {
            const std::int64_t held = now_us() - at;
            if (const char* log = std::getenv("KADMAR_HOLD_LOG")) {
                char line[32];
                int n = 0;
                char digits[24];
                std::int64_t v = held;
                do digits[n++] = static_cast<char>('0' + v % 10);
                while ((v /= 10) > 0);
                int len = 0;
                while (n > 0) line[len++] = digits[--n];
                line[len++] = '\n';
                const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                if (out >= 0) {
                    [[maybe_unused]] const ssize_t w = ::write(out, line, static_cast<size_t>(len));
                    real(out);
                }
            }
        }
    }
    return real(fd);
}
