#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/host_linux.h"
#include "inventory/xlsx.h"
#include "start/batch.h"
#include "start/machine.h"
#include "start/process_linux.h"
#include "start/window_linux.h"
#include "base/version.h"
#include "sysinfo/clock.h"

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

Text error_text(int error) {
    return from_utf8(std::strerror(error));
}

// All of `bytes` to standard output; false with errno set when they cannot be written.
bool write_stdout(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

std::optional<Text> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<Text>(from_native(v)) : std::nullopt;
}

// --read: the records go to standard output as they are complete.
int read_report(ReadOptions options) {
    std::vector<int> fds;
    std::vector<Text> names;
    std::vector<int> read_errors;
    bool unreadable = false;
    for (const Text& file : options.files) {
        const int fd = file == u"-" ? 0 : ::open(to_native(file).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            put_line(STDERR_FILENO, u"kadmar: cannot read " + file + u": " + error_text(errno));
            unreadable = true;
            continue;
        }
        fds.push_back(fd);
        names.push_back(file);
    }
    read_errors.assign(fds.size(), 0);
    std::vector<ReadBytes> inputs;
    for (std::size_t i = 0; i < fds.size(); ++i)
        inputs.push_back([&, i](char* buffer, std::size_t size) -> std::optional<std::size_t> {
            for (;;) {
                const ssize_t got = ::read(fds[i], buffer, size);
                if (got >= 0) return static_cast<std::size_t>(got);
                if (errno == EINTR) continue;
                read_errors[i] = errno;
                return std::nullopt;
            }
        });
    options.output.russian =
        russian_messages(env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
    options.output.xlsx = write_xlsx;
    int write_error = 0;
    const ReadSummary summary = read_inventory(
        inputs,
        [&](std::string_view bytes) {
            if (write_stdout(bytes)) return true;
            write_error = errno;
            return false;
        },
        options.output);
    for (const int fd : fds)
        if (fd != 0) ::close(fd);
    if (summary.write_failed && write_error == EPIPE) {
        // The reader went away (`| head -1`): end as a filter ends, by the signal itself.
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
    }
    for (std::size_t i = 0; i < summary.sources.size(); ++i) {
        if (summary.sources[i].read_failed)
            put_line(STDERR_FILENO,
                     u"kadmar: cannot read " + names[i] + u": " + error_text(read_errors[i]));
        if (const auto note = encoding_note(names[i], summary.sources[i]))
            put_line(STDERR_FILENO, *note);
    }
    if (summary.output_failed) put_line(STDERR_FILENO, u"kadmar: " + *summary.output_failed);
    if (summary.write_failed)
        put_line(STDERR_FILENO, u"kadmar: cannot write the records: " + error_text(write_error));
    const int status = read_exit_status(summary);
    return unreadable ? kExitUsage : status;
}

}  // namespace

int main(int argc, char** argv) {
    prepare_process();
    std::vector<Text> args;
    for (int i = 1; i < argc; ++i) args.push_back(from_native(argv[i]));
    const Command cmd = parse_command(args, current_folder());
    if (const auto reply = text_reply(cmd, kVersion)) {
        for (const auto& line : reply->out) put_line(STDOUT_FILENO, line);
        for (const auto& line : reply->err) put_line(STDERR_FILENO, line);
        return reply->status;
    }
    if (cmd.kind == CommandKind::Window) return start_window(argc, argv);
    if (cmd.kind == CommandKind::Read) return read_report(cmd.read);
    // No application object and no toolkit platform: the facts are read without them, so no
    // display setting can stop the run.
    ReportSources sources = machine_sources();
    sources.stamp = read_local_time;  // written only with --stamp
    return run_batch(
        cmd.batch, system_host(),
        [](const Text& line, bool to_stdout) {
            put_line(to_stdout ? STDOUT_FILENO : STDERR_FILENO, line);
        },
        read_ahead(std::move(sources)), write_stdout);
}
