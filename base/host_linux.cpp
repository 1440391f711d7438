// Linux host: POSIX files in Windows-1251 under an open-file-description lock, native byte
// paths, the environment, xdg-open.
#include "base/host_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/host.h"
#include "base/messages.h"

extern char** environ;

namespace kadmar {

void put_line(int fd, TextView line) {
    const std::string bytes = to_native(line) + "\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

namespace {

// A termination signal that comes while a line is written waits for the line. The writers and
// the handler (on any thread) agree through two atomics: the handler ends the process at once
// only if it can move the count of lines in progress from 0 to "ending"; the last writer to
// finish a line looks for a pending signal.
constexpr int kEnding = -1;
std::atomic<int> g_lines_in_progress{0};
std::atomic<int> g_pending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void end_if_asked() {
    const int sig = g_pending_signal.load();
    int none = 0;
    if (sig != 0 && g_lines_in_progress.compare_exchange_strong(none, kEnding)) ::_exit(128 + sig);
}

extern "C" void on_termination(int sig) {
    g_pending_signal.store(sig);
    end_if_asked();
}

// Held for one line's open, write and close.
class LineInProgress {
  public:
    LineInProgress() {
        int n = g_lines_in_progress.load();
        do {
            if (n == kEnding) ::_exit(128 + g_pending_signal.load());  // a handler is ending it
        } while (!g_lines_in_progress.compare_exchange_weak(n, n + 1));
    }
    ~LineInProgress() {
        g_lines_in_progress.fetch_sub(1);
        end_if_asked();
    }
    LineInProgress(const LineInProgress&) = delete;
    LineInProgress& operator=(const LineInProgress&) = delete;
};

// The system's words in the messages' locale (the notes and summaries that carry them speak it
// too), in the locale's character set.
Text os_reason(int err) {
    char buf[256];
    return from_native(::strerror_r(err, buf, sizeof buf));
}
Written failed(int err) {
    return {false, os_reason(err)};
}

void close_keeping_errno(int fd) {
    const int e = errno;
    ::close(fd);
    errno = e;
}

// A path of PATH_MAX bytes or more is opened relative to a handle of a folder on its way, one
// part shorter than PATH_MAX at a time. `act(dirfd, rest)` does the work on the last part.
template <class Act>
int at_path(const std::string& path, Act act) {
    if (path.size() < PATH_MAX) return act(AT_FDCWD, path.c_str());
    int dir = AT_FDCWD;
    std::string_view rest = path;
    auto step = [&](const char* part) {
        const int next = ::openat(dir, part, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir != AT_FDCWD) close_keeping_errno(dir);
        dir = next;
        return next >= 0;
    };
    if (rest.starts_with('/') && !step("/")) return -1;
    for (;;) {
        while (rest.starts_with('/')) rest.remove_prefix(1);
        if (rest.size() < PATH_MAX) break;
        const auto cut = rest.substr(0, PATH_MAX - 1).find_last_of('/');
        if (cut == std::string_view::npos) {  // one name longer than any can be
            if (dir != AT_FDCWD) ::close(dir);
            errno = ENAMETOOLONG;
            return -1;
        }
        if (!step(std::string(rest.substr(0, cut)).c_str())) return -1;
        rest.remove_prefix(cut);
    }
    const int r = act(dir, std::string(rest).c_str());
    if (dir != AT_FDCWD) close_keeping_errno(dir);
    return r;
}

// A symbolic link in a folder that is sticky and writable by others (/tmp, a share's inventory
// folder) is followed only when it is the running user's or the folder owner's, as the kernel's
// protected-symlinks rule has it, whatever that sysctl says: another user's link there could
// send a root run's lines into any file, or create one where that user chose.
constexpr int kPlantedLink = -3;
enum class Link { None, Follow, Planted };
Link judge_link(int dir, const char* name) {
    const char* slash = std::strrchr(name, '/');
    const std::string parent = slash == nullptr ? "."
                               : slash == name  ? "/"
                                                : std::string(name, slash);
    const char* base = slash == nullptr ? name : slash + 1;
    const int folder = ::openat(dir, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Link::None;
    struct stat in {};
    struct stat link {};
    const bool is_link = ::fstat(folder, &in) == 0 &&
                         ::fstatat(folder, base, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(link.st_mode);
    ::close(folder);
    if (!is_link) return Link::None;
    const bool shared = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
    // A link that passes belongs to a user whom the sticky bit lets nobody else replace it for.
    return !shared || link.st_uid == ::geteuid() || link.st_uid == in.st_uid ? Link::Follow
                                                                             : Link::Planted;
}

int open_at(int dir, const char* name, int flags) {
    int fd;
    do fd = ::openat(dir, name, flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int open_native(const std::string& path, int flags) {
    return at_path(path, [flags](int dir, const char* name) {
        const int fd = open_at(dir, name, flags | O_NOFOLLOW);
        // A link in the name's place fails with ELOOP, or EACCES where the kernel refuses to
        // create through it; either may also have other causes, which then stand.
        if (fd >= 0 || (errno != ELOOP && errno != EACCES)) return fd;
        const int err = errno;
        switch (judge_link(dir, name)) {
            case Link::Follow:
                return open_at(dir, name, flags);
            case Link::Planted:
                return kPlantedLink;
            case Link::None:
                break;
        }
        errno = err;
        return -1;
    });
}

// Opening never blocks: not on a FIFO without a reader, nor on a device. Only a regular file
// is kept; anything else is closed again and gives kNotRegular.
constexpr int kNotRegular = -2;
int open_regular(const std::string& path, int flags) {
    const int fd = open_native(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
// Why open_regular gave `fd` < 0.
Text open_failure(int fd) {
    if (fd == kNotRegular) return tr(u"Not a regular file");
    if (fd == kPlantedLink) return tr(u"Symbolic link of another user in a shared folder");
    return os_reason(errno);
}

// The write of `done` bytes that ended at the file offset is cut off again, as long as nothing
// has been appended after it (nothing can be while the run holds the lock).
void take_back(int fd, std::size_t done) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (end < 0 || ::fstat(fd, &st) != 0 || st.st_size != end) return;
    while (::ftruncate(fd, end - static_cast<off_t>(done)) != 0 && errno == EINTR) {
    }
}

class FdLock final : public ReportLock {
  public:
    explicit FdLock(int fd) : fd_(fd) {}
    ~FdLock() override { ::close(fd_); }  // the lock goes with its open file description
    FdLock(const FdLock&) = delete;
    FdLock& operator=(const FdLock&) = delete;

  private:
    int fd_;
};

class LinuxHost final : public Host {
  public:
    Written append_line(const Text& path, TextView line) override {
        std::string bytes = to_ansi(line);
        bytes += "\r\n";
        const std::string p = to_native(path);
        LineInProgress guard;
        const int fd = open_regular(p, O_WRONLY | O_APPEND | O_CREAT);
        if (fd < 0) return {false, open_failure(fd)};
        // One write per line: with O_APPEND two writers never interleave within a line. A
        // write cut short (a full disk) is followed by one for the rest, which either ends the
        // line or says why it cannot be; then the part written is taken back.
        std::size_t done = 0;
        int err = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                err = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (err != 0 && done > 0) take_back(fd, done);
        if (::close(fd) != 0 && err == 0) err = errno;
        return err == 0 ? Written{} : failed(err);
    }

    LockResult lock_report(const Text& path, std::chrono::milliseconds wait,
                           const std::function<void()>& between_tries) override {
        // An open-file-description lock holds on local disks and NFS and SMB mounts, belongs to
        // this handle alone (the lines' own open and close leave it be) and conflicts with the
        // POSIX lock Wine takes for a Windows program's LockFileEx on the same byte.
        const int fd = open_regular(to_native(path), O_WRONLY | O_CREAT);
        if (fd < 0) return {LockResult::State::NoFile, nullptr, open_failure(fd)};
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(kReportLockOffset);
        fl.l_len = 1;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
                return {LockResult::State::Held, std::make_unique<FdLock>(fd), {}};
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EACCES) {
                const Text why = os_reason(errno);
                ::close(fd);
                return {LockResult::State::Unlockable, nullptr, why};
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                ::close(fd);
                return {LockResult::State::TimedOut, nullptr, {}};
            }
            // Polling, not a blocking wait: it can be bounded, and it sees a lock Wine holds
            // for a Windows program as well as ours.
            if (between_tries) between_tries();
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                pause, deadline - std::chrono::steady_clock::now()));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }

    bool file_exists(const Text& path) override {
        struct stat st {};
        return at_path(to_native(path),
                       [&](int dir, const char* name) {
                           return judge_link(dir, name) == Link::Planted
                                      ? -1
                                      : ::fstatat(dir, name, &st, 0);
                       }) == 0 &&
               S_ISREG(st.st_mode);  // what the lines can be written to
    }

    Text program_folder() override {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return {};
        std::string exe(buf, static_cast<std::size_t>(n));
        const auto slash = exe.rfind('/');
        return from_native(slash == 0 ? "/" : exe.substr(0, slash));
    }

    Text env(TextView name) override {
        const std::string want = to_utf8(name);
        for (char** e = environ; e && *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (!eq || static_cast<std::size_t>(eq - *e) != want.size()) continue;
            if (::strncasecmp(*e, want.c_str(), want.size()) == 0) return from_native(eq + 1);
        }
        return {};
    }

    bool folder_writable(const Text& folder) override {
        const std::string f = to_native(folder);
        return ::faccessat(AT_FDCWD, f.empty() ? "." : f.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }

    Text user_folder() override {
        if (const char* home = std::getenv("HOME"); home && *home) return from_native(home);
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return from_native(pw->pw_dir);
        return {};
    }

    std::optional<Text> open_report(const Text&, const Text& report_path) override {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!display || !*display) && (!wayland || !*wayland))
            return tr(u"no display (DISPLAY and WAYLAND_DISPLAY are not set)");
        // argv only, no shell; xdg-open hands the file to the user's default application. An
        // absolute path, so that a folder named "-x" never reads as one of its options.
        std::string file = to_native(report_path);
        if (!file.starts_with('/')) {
            char* cwd = ::getcwd(nullptr, 0);
            if (cwd == nullptr) return os_reason(errno);
            file = std::string(cwd) + (std::strcmp(cwd, "/") == 0 ? "" : "/") + file;
            std::free(cwd);
        }
        char program[] = "xdg-open";
        char* argv[] = {program, file.data(), nullptr};
        // The child gets SIGPIPE back as programs expect it; this one ignores it. Its words go
        // to /dev/null: it may speak after this program has exited and the prompt is back.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &pipe);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        for (const int fd : {0, 1, 2})
            posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        pid_t pid = 0;
        const int error = ::posix_spawnp(&pid, program, &files, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        if (error == ENOENT) return tr(u"xdg-open is not installed");
        if (error != 0) return os_reason(error);
        return std::nullopt;
    }

    char16_t path_separator() const override { return u'/'; }

    void note(const Text& line) override { put_line(STDERR_FILENO, line); }
};

}  // namespace

void defer_termination_signals() {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_termination;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

Host& system_host() {
    static LinuxHost host;
    return host;
}

}  // namespace kadmar
