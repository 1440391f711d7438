#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "base/native_linux.h"
#include "base/replaced_file.h"

namespace kadmar {
namespace {

// The temporary file an interrupt removes: one at a time in a process, its path copied here so
// the handler needs no allocation.
char g_pending[PATH_MAX + 64];
std::atomic<bool> g_armed{false};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_pending(int signal) {
    if (g_armed.exchange(false)) ::unlink(g_pending);
    // Then the end the signal would have made: the parent sees the signal.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

struct Blocked {
    sigset_t old{};
    Blocked() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : kSignals) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~Blocked() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

struct ReplacedFile::State {
    std::string path, temp;
    int fd = -1;
    int error = 0;
    struct sigaction old[std::size(kSignals)]{};
    bool failed = false;
    bool handlers = false;

    void disarm() {
        const Blocked blocked;
        g_armed = false;
        if (handlers)
            for (std::size_t i = 0; i < std::size(kSignals); ++i)
                ::sigaction(kSignals[i], &old[i], nullptr);
        handlers = false;
    }
};

ReplacedFile::ReplacedFile(const Text& path) : state_(std::make_unique<State>()) {
    state_->path = to_native(path);
}

ReplacedFile::~ReplacedFile() {
    discard();
}

bool ReplacedFile::open() {
    State& s = *state_;
    const auto slash = s.path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : s.path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? s.path : s.path.substr(slash + 1);
    if (name.empty()) {
        s.error = EISDIR;
        return false;
    }
    // A hidden name in the same folder, so the rename stays on one file system.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + "." + name + "." + std::to_string(::getpid()) + "." +
                           std::to_string(attempt) + ".tmp";
        if (temp.size() >= sizeof g_pending) {
            s.error = ENAMETOOLONG;
            return false;
        }
        const Blocked blocked;  // the file and its removal on an interrupt come together
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            s.error = errno;
            return false;
        }
        s.fd = fd;
        s.temp = std::move(temp);
        std::memcpy(g_pending, s.temp.c_str(), s.temp.size() + 1);
        g_armed = true;
        struct sigaction act {};
        act.sa_handler = remove_pending;
        sigemptyset(&act.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], nullptr, &s.old[i]);
            // A signal the caller ignores (nohup) stays ignored.
            if (s.old[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &act, nullptr);
        }
        s.handlers = true;
        return true;
    }
    s.error = EEXIST;
    return false;
}

bool ReplacedFile::write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty()) {
        const ssize_t done = ::write(s.fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            s.error = done < 0 ? errno : ENOSPC;
            s.failed = true;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

bool ReplacedFile::failed() const {
    return state_->failed;
}

bool ReplacedFile::commit() {
    State& s = *state_;
    if (s.failed || s.fd < 0) {
        discard();
        return false;
    }
    // The old file's permissions, where there is one: a page a web server reads stays readable.
    struct stat st {};
    if (::stat(s.path.c_str(), &st) == 0) (void)::fchmod(s.fd, st.st_mode & 07777);
    bool ok = ::fsync(s.fd) == 0 || errno == EINVAL;  // a pipe-like file system cannot sync
    if (!ok) s.error = errno;
    if (::close(s.fd) != 0 && ok) {
        ok = false;
        s.error = errno;
    }
    s.fd = -1;
    if (ok && ::rename(s.temp.c_str(), s.path.c_str()) != 0) {
        ok = false;
        s.error = errno;
    }
    if (!ok) {
        ::unlink(s.temp.c_str());
    }
    s.temp.clear();
    s.disarm();
    return ok;
}

void ReplacedFile::discard() {
    State& s = *state_;
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    if (!s.temp.empty()) ::unlink(s.temp.c_str());
    s.temp.clear();
    s.disarm();
}

Text ReplacedFile::error() const {
    return from_native(std::strerror(state_->error));
}

}  // namespace kadmar
