#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "base/host_linux.h"
#include "base/messages.h"
#include "base/replaced_file.h"
#include "base/version.h"
#include "read/read_store_linux.h"
#include "facts/root_step.h"
#include "start/batch.h"
#include "start/facts_run.h"
#include "start/names_run.h"
#include "start/machine.h"
#include "start/process_linux.h"
#include "start/read_command.h"
#include "start/window_linux.h"
#include "store/into_linux.h"
#include "store/store_target.h"
#include "sysinfo/clock.h"
#include "sysinfo/printer_fonts.h"
#include "view/xlsx.h"

using namespace kadmar;

namespace {

// The current folder as the bytes it is, however long; empty (the bare file name then names a
// file in it) when it cannot be read.
Text current_folder() {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return {};
    Text folder = from_native(cwd);
    std::free(cwd);
    return folder;
}

// The system's words, in the locale's language and character set.
Text error_text(int error) {
    return from_native(std::strerror(error));
}

// --read's streams: the file or standard input, standard output, standard error.
class FdStreams final : public ReadStreams {
  public:
    ~FdStreams() override {
        if (fd_ > 0) ::close(fd_);
    }
    bool open(const Text& file) override {
        if (fd_ > 0) ::close(fd_);
        fd_ = file == u"-" ? 0 : ::open(to_native(file).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) read_errno_ = errno;
        return fd_ >= 0;
    }
    std::optional<std::size_t> read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EINTR) continue;
            read_errno_ = errno;
            return std::nullopt;
        }
    }
    // -o FILE: the records go there instead.
    void write_to(ReplacedFile* file) { file_ = file; }
    bool write(std::string_view bytes) override {
        if (file_) return file_failed_ = !file_->write(bytes), !file_failed_;
        while (!bytes.empty()) {
            const ssize_t done = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                write_errno_ = errno;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(done));
        }
        return true;
    }
    Text read_error() const override { return error_text(read_errno_); }
    Text write_error() const override {
        return file_failed_ ? file_->error() : error_text(write_errno_);
    }
    void say(const Text& line) override { put_line(STDERR_FILENO, line); }
    bool reader_gone() const override { return write_errno_ == EPIPE; }

  private:
    int fd_ = -1;
    int read_errno_ = 0, write_errno_ = 0;
    ReplacedFile* file_ = nullptr;
    bool file_failed_ = false;
};

// A PostgreSQL URI, or a file that begins as an SQLite database does; never standard input.
bool names_store(const Text& file) {
    if (file == u"-") return false;
    const std::string path = to_native(file);
    if (is_postgres_uri(path)) return true;
    // Only a regular file can be a store: a device is not opened to find out.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[kSqliteHeader.size()];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return got > 0 && is_sqlite_header(std::string_view(head, static_cast<std::size_t>(got)));
}

// How far east of UTC the local time was at `t` (the zone's rule of then, summer time included).
int local_offset_minutes(const SinceTime& t) {
    struct tm tm {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const time_t at = ::mktime(&tm);
    if (at == static_cast<time_t>(-1)) return 0;
    SinceTime utc = t;
    utc.offset_minutes = 0;
    return static_cast<int>((since_epoch(utc) - static_cast<std::int64_t>(at)) / 60);
}

}  // namespace

int main(int argc, char** argv) {
    prepare_process();
    set_messages_language(messages_language_of_this_process());
    std::vector<Text> args;
    for (int i = 1; i < argc; ++i) args.push_back(from_native(argv[i]));
    const Command cmd = parse_command(args, current_folder());
    if (const auto reply = text_reply(cmd, kVersion)) {
        for (const auto& line : reply->out) put_line(STDOUT_FILENO, line);
        for (const auto& line : reply->err) put_line(STDERR_FILENO, line);
        return reply->status;
    }
    if (cmd.kind == CommandKind::Window) return start_window(argc, argv, cmd.batch.facts);
    if (cmd.kind == CommandKind::RootStep) {
        const std::string root = to_native(*cmd.root_step);
        facts::RootStepFiles files;
        if (cmd.root_step_readers) {
            const std::string name = to_native(*cmd.root_step_readers);
            group grp{}, *found = nullptr;
            std::vector<char> buf(16384);
            if (::getgrnam_r(name.c_str(), &grp, buf.data(), buf.size(), &found) != 0 || !found) {
                put_line(STDERR_FILENO, fill(tr(u"kadmar: there is no group %1"),
                                             {*cmd.root_step_readers}));
                return kExitUsage;
            }
            files.readers = found->gr_gid;
        }
        if (facts::run_root_step(root, files) >= 0) return kExitOk;
        put_line(STDERR_FILENO,
                 fill(tr(u"kadmar: %1 cannot be made safely (a link, or not the folder of root "
                         u"alone)"),
                      {from_native(root + "/run/kadmar")}));
        return kExitIncomplete;
    }
    if (cmd.kind == CommandKind::Read && (cmd.read.into || !cmd.read.files.empty())) {
        // Visible to every user in the process list, and kept in the shell's history.
        const Text& store = cmd.read.into ? *cmd.read.into : cmd.read.files.front();
        if (names_password(to_native(store)))
            put_line(STDERR_FILENO,
                     tr(u"kadmar: warning: a password on the command line is seen by other users "
                        u"(ps) and kept in the shell's history; keep it in ~/.pgpass, or give "
                        u"it in the PG* variables (PGPASSFILE, PGPASSWORD)"));
    }
    if (cmd.kind == CommandKind::Read && cmd.read.into) {
        std::vector<std::string> files;
        for (const auto& f : cmd.read.files) files.push_back(to_native(f));
        return read_into(
            files, to_native(*cmd.read.into),
            [](const Text& line) { put_line(STDERR_FILENO, line); },
            cmd.read.lock_wait.value_or(kServerLockWait),
            cmd.read.facts_file ? std::optional(to_native(*cmd.read.facts_file)) : std::nullopt);
    }
    FdStreams streams;
    std::optional<ReplacedFile> output;
    if (cmd.output_file) {
        output.emplace(*cmd.output_file);
        if (!output->open()) {
            put_line(STDERR_FILENO,
                     fill(tr(u"kadmar: cannot write %1: %2"), {*cmd.output_file, output->error()}));
            return kExitUsage;
        }
        streams.write_to(&*output);
    }
    const auto say = [](const Text& line) { put_line(STDERR_FILENO, line); };
    if (cmd.kind == CommandKind::Read) {
        ReadOptions options = cmd.read;
        options.output.russian = messages_language() == Language::Russian;
        options.output.xlsx = start_xlsx;
        if (auto& since = options.output.since; since && !since->offset_minutes)
            since->offset_minutes = local_offset_minutes(*since);
        StoreAccess stores{names_store, [](const Text& target, const ReadOutput& output,
                                           const WriteBytes& write) {
                               return read_store_at(to_native(target), output, write);
                           }};
        const int status = output_ended(read_report(options, streams, stores), cmd, output, say);
        if (streams.reader_gone()) {
            // Ended as filters end, by the signal itself.
            ::signal(SIGPIPE, SIG_DFL);
            ::raise(SIGPIPE);
        }
        return status;
    }
    // Before any fact is asked: a spread start spreads the network's and the file server's load.
    wait_spread(cmd.batch, system_random());
    // No application object and no toolkit platform: the facts are read without them, so no
    // display setting can stop the run.
    ReportSources sources = machine_sources();
    sources.stamp = read_local_time;  // written only with --stamp
    if (cmd.batch.facts.wanted)
        sources.facts = [o = with_cache(cmd.batch.facts)](const Text& path,
                                                          const std::vector<DriveFacts>& drives) {
            return gather_run_facts(o, path, drives,
                                    [](const Text& line) { put_line(STDERR_FILENO, line); });
        };
    if (cmd.batch.names) sources.host_names = system_host_names();
    // A scan's live line only where a person watches standard error.
    ProgressSink progress;
    if (::isatty(STDERR_FILENO))
        progress = [](const Text& line) {
            // The width asked at each drawing: the window may be resized during a scan.
            winsize size{};
            const std::size_t columns =
                ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
            const std::string bytes = "\r" + to_native(fit_progress(line, columns)) + "\x1b[K";
            (void)!::write(STDERR_FILENO, bytes.data(), bytes.size());
        };
    // --fonts where the fonts cannot be asked: the run as without them, then said, status 1.
    const auto fonts_missing = cmd.batch.fonts ? printer_client_missing() : std::nullopt;
    const int status = output_ended(run_batch(
                            cmd.batch, system_host(),
                            [](const Text& line, bool to_stdout) {
                                put_line(to_stdout ? STDOUT_FILENO : STDERR_FILENO, line);
                            },
                            read_ahead(std::move(sources)), progress,
                            [&](std::string_view bytes) { return streams.write(bytes); }),
                        cmd, output, say);
    if (!fonts_missing) return status;
    say(fill(tr(u"kadmar: no printer fonts listed: %1"), {*fonts_missing}));
    return std::max(status, kExitIncomplete);
}
