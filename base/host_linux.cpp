// Linux host: POSIX files in Windows-1251 under an open-file-description lock, native byte
// paths, the environment, xdg-open.
#include "base/host_linux.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/host.h"
#include "base/link_rule_linux.h"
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

// A termination signal that comes while the report is written waits for the write. The writers
// and the handler (on any thread) agree through two atomics: the handler ends the process at
// once only if it can move the count of writes in progress from 0 to "ending"; the last writer
// to finish looks for a pending signal. Ending, the process first appends what the run has
// gathered and not yet written (g_kept), under the report's lock.
constexpr int kEnding = -1;
std::atomic<int> g_lines_in_progress{0};
std::atomic<int> g_pending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// What a run has gathered, ready for the handler: its file as a folder handle and a name, its
// lock wait, and the note for a lock not had in time, in the bytes they are written in.
struct KeptRun {
    int folder = AT_FDCWD;
    std::string name;
    const GatheredBytes* gathered = nullptr;
    std::chrono::milliseconds wait{0};
    std::uint64_t seed = 0;
    std::string timed_out_note;
    bool follow_link = false;  // the name is a symbolic link that may be followed
};
std::atomic<const KeptRun*> g_kept{nullptr};
static_assert(std::atomic<const KeptRun*>::is_always_lock_free);

void write_kept();  // below, with the file helpers

void end_if_asked() {
    const int sig = g_pending_signal.load();
    int none = 0;
    if (sig != 0 && g_lines_in_progress.compare_exchange_strong(none, kEnding)) {
        write_kept();
        ::_exit(128 + sig);
    }
}

extern "C" void on_termination(int sig) {
    g_pending_signal.store(sig);
    end_if_asked();
}

// Held for one write of the report, from taking its lock to letting go.
class LineInProgress {
  public:
    LineInProgress() {
        int n = g_lines_in_progress.load();
        do {
            // A handler is writing what was gathered and ends the process when done.
            while (n == kEnding) {
                ::pause();
                n = g_lines_in_progress.load();
            }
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

// A symbolic link in a folder that others may write (/tmp, a share's inventory folder) is
// followed only by the rule of link_rule_linux.h.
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
    return may_follow(in, link) ? Link::Follow : Link::Planted;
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
    // The status flags asked for, without O_NONBLOCK: F_SETFL takes only those (O_APPEND), so
    // no F_GETFL is needed first.
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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

// One write of `bytes` on `fd` (O_APPEND: two writers never interleave within it); 0 or the
// error. A write cut short (a full disk) is followed by one for the rest, which either ends the
// bytes or says why it cannot be; then the part written is taken back. Only calls that a signal
// handler may make.
int write_all(int fd, std::string_view bytes) {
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
    return err;
}

// write_all, and `fd` closed.
int write_whole(int fd, std::string_view bytes) {
    int err = write_all(fd, bytes);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// Whether the bytes just appended on `fd` read back as `bytes` from where they landed (they end
// at the handle's offset, whatever was appended after them). The file's cached pages are let go
// first where they are clean, so that a share's or FUSE server's own copy is what is read.
bool reads_back(int fd, std::string_view bytes) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    const auto size = static_cast<off_t>(bytes.size());
    if (end < size) return false;
    ::posix_fadvise(fd, end - size, size, POSIX_FADV_DONTNEED);
    std::vector<char> got(std::min<std::size_t>(bytes.size(), std::size_t{1} << 16));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, got.data(), std::min(got.size(), bytes.size() - done),
                                  end - size + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || std::memcmp(got.data(), bytes.data() + done, static_cast<std::size_t>(n)))
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The report opened to append, for reading back too where the file may be read; -1 and the
// reason where it cannot be opened at all.
struct Appender {
    int fd = -1;
    bool readable = false;
};
Appender open_appender(const std::string& path) {
    const int fd = open_regular(path, O_RDWR | O_APPEND | O_CREAT);
    if (fd >= 0 || (fd != kNotRegular && errno != EACCES)) return {fd, fd >= 0};
    // A write-only file; or no file, which opened for writing alone says why as the lines'
    // writes always have (a FIFO without a reader refuses it).
    return {open_regular(path, O_WRONLY | O_APPEND | O_CREAT), false};
}

// `bytes` appended on `to` and read back where it can be; `to` stays open.
Written append_verified(Appender to, std::string_view bytes) {
    const int err = write_all(to.fd, bytes);
    if (err != 0) return failed(err);
    if (to.readable && !reads_back(to.fd, bytes)) return {false, tr(kReadBackDiffers)};
    return {};
}

// The same, and `to` closed.
Written append_checked(Appender to, std::string_view bytes) {
    Written w = append_verified(to, bytes);
    if (::close(to.fd) != 0 && w) w = failed(errno);
    return w;
}

struct flock report_lock_byte() {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kReportLockOffset);
    fl.l_len = 1;
    return fl;
}

// The pause between two tries for the lock, cut to what is left before `deadline`; false
// when nothing is left. Only calls that a signal handler may make.
bool pause_until(LockBackoff& backoff, const timespec& deadline) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left_us =
        (deadline.tv_sec - now.tv_sec) * 1000000LL + (deadline.tv_nsec - now.tv_nsec) / 1000;
    if (left_us <= 0) return false;
    const long long us = std::min<long long>(backoff.next().count(), left_us);
    timespec pause{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    return true;
}

// In the termination handler: the gathered bytes appended under the lock, as flush() does.
void write_kept() {
    const KeptRun* kept = g_kept.load();
    if (kept == nullptr) return;
    const std::string_view bytes = kept->gathered->snapshot();
    if (bytes.empty()) return;
    // As open_native(): a link in the file's place only where it was judged one to follow.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(kept->folder, kept->name.c_str(), flags | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == ELOOP || errno == EACCES) && kept->follow_link)
        fd = ::openat(kept->folder, kept->name.c_str(), flags, 0666);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long wait_ms = kept->wait.count();
    deadline.tv_sec += static_cast<time_t>(wait_ms / 1000);
    deadline.tv_nsec += static_cast<long>(wait_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    LockBackoff backoff(kept->seed);
    struct flock fl = report_lock_byte();
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) break;  // let go with the close
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) break;  // takes no lock: written without
        if (!pause_until(backoff, deadline)) {
            const std::string& note = kept->timed_out_note;
            [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, note.data(), note.size());
            break;
        }
    }
    write_whole(fd, bytes);
}

class FdLock final : public ReportLock {
  public:
    explicit FdLock(Appender file) : file_(file) {}
    ~FdLock() override {
        if (file_.fd >= 0) ::close(file_.fd);  // the lock goes with its open file description
    }
    std::optional<Written> append_and_release(std::string_view bytes) override {
        if (file_.fd < 0) return std::nullopt;
        LineInProgress guard;
        return append_checked(std::exchange(file_, Appender{}), bytes);  // closes: lets go
    }
    std::optional<Written> append_held(std::string_view bytes) override {
        if (file_.fd < 0) return std::nullopt;
        LineInProgress guard;
        return append_verified(file_, bytes);
    }
    FdLock(const FdLock&) = delete;
    FdLock& operator=(const FdLock&) = delete;

  private:
    Appender file_;
};

class LinuxHost final : public Host {
  public:
    std::string encode(TextView text) override { return to_ansi(text); }

    Written append(const Text& path, std::string_view bytes) override {
        const std::string p = to_native(path);
        LineInProgress guard;
        const Appender file = open_appender(p);
        if (file.fd < 0) return {false, open_failure(file.fd)};
        return append_checked(file, bytes);
    }

    Written can_append(const Text& path) override {
        const std::string p = to_native(path);
        const int fd = open_regular(p, O_WRONLY | O_APPEND);
        if (fd >= 0) {
            ::close(fd);
            return {};
        }
        if (fd != -1 || errno != ENOENT) return {false, open_failure(fd)};
        // No file yet (or no folder, which the folder's own check names).
        const auto slash = p.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : p.substr(0, slash);
        const int r = at_path(folder, [](int dir, const char* name) {
            return ::faccessat(dir, name, W_OK | X_OK, AT_EACCESS);
        });
        return r == 0 ? Written{} : failed(errno);
    }

    LockResult lock_report(const Text& path, std::chrono::milliseconds wait,
                           const std::function<void()>& between_tries) override {
        // An open-file-description lock holds on local disks and NFS and SMB mounts, belongs to
        // this handle alone (the lines' own open and close leave it be) and conflicts with the
        // POSIX lock Wine takes for a Windows program's LockFileEx on the same byte.
        // Opened to append: the lines go through this handle when the lock is had.
        const auto start = std::chrono::steady_clock::now();
        const Appender file = open_appender(to_native(path));
        const auto opening = std::chrono::steady_clock::now() - start;
        const int fd = file.fd;
        if (fd < 0) return {LockResult::State::NoFile, nullptr, open_failure(fd), opening};
        struct flock fl = report_lock_byte();
        const auto deadline = std::chrono::steady_clock::now() + wait;
        LockBackoff pause(system_random());
        for (;;) {
            if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
                return {LockResult::State::Held, std::make_unique<FdLock>(file), {}, opening};
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EACCES) {
                const Text why = os_reason(errno);
                ::close(fd);
                return {LockResult::State::Unlockable, nullptr, why, opening};
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                ::close(fd);
                return {LockResult::State::TimedOut, nullptr, {}, opening};
            }
            // Polling, not a blocking wait: it can be bounded, and it sees a lock Wine holds
            // for a Windows program as well as ours.
            if (between_tries) between_tries();
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                pause.next(), deadline - std::chrono::steady_clock::now()));
        }
    }

    void keep_for_termination(const Text& path, const GatheredBytes* gathered,
                              std::chrono::milliseconds wait, const Text& timed_out_note) override {
        if (gathered == nullptr) {
            g_kept.store(nullptr);
            return;
        }
        auto kept = std::make_unique<KeptRun>();
        const std::string p = to_native(path);
        // The folder is opened now, so that the handler opens a short name whatever the path's
        // length; where it cannot be, the handler tries the whole path.
        const auto slash = p.rfind('/');
        kept->name = slash == std::string::npos ? p : p.substr(slash + 1);
        if (slash != std::string::npos) {
            const std::string folder = slash == 0 ? "/" : p.substr(0, slash);
            kept->folder = at_path(folder, [](int dir, const char* name) {
                return ::openat(dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
            });
            if (kept->folder < 0) {
                kept->folder = AT_FDCWD;
                kept->name = p;
            }
        }
        // Judged now: the handler can ask nothing that allocates.
        kept->follow_link = judge_link(kept->folder, kept->name.c_str()) == Link::Follow;
        kept->gathered = gathered;
        kept->wait = wait;
        kept->seed = system_random();
        kept->timed_out_note = to_native(timed_out_note) + "\n";
        g_kept.store(kept.get());
        std::lock_guard lock(kept_mutex_);
        kept_.push_back(std::move(kept));  // kept to the end: a handler may be reading one
    }

    void without_interruption(const std::function<void()>& work) override {
        LineInProgress guard;
        work();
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

    std::optional<std::uint64_t> file_size(const Text& path) override {
        struct stat st {};
        if (::stat(to_native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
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
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            return from_native(pw->pw_dir);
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
            posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                             0);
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

  private:
    std::mutex kept_mutex_;
    std::vector<std::unique_ptr<KeptRun>> kept_;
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

std::uint64_t system_random() {
    std::uint64_t r = 0;
    // Never waits for the pool: at early boot the kernel's best so far, else the clock and pid.
    for (const unsigned flags : {GRND_NONBLOCK, GRND_INSECURE})
        if (::getrandom(&r, sizeof r, flags) == static_cast<ssize_t>(sizeof r)) return r;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
           static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(::getpid()) << 40);
}

Host& system_host() {
    static LinuxHost host;
    return host;
}

}  // namespace kadmar
