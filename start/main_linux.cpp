#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/host_linux.h"
#include "base/messages.h"
#include "base/version.h"
#include "start/batch.h"
#include "start/machine.h"
#include "start/process_linux.h"
#include "start/window_linux.h"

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

Text env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? from_native(v) : Text();
}

// --read: the records go to standard output as they are complete.
int read_report(const ReadOptions& options) {
    const bool std_in = options.file == u"-";
    const int fd = std_in ? 0 : ::open(to_native(options.file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_line(STDERR_FILENO,
                 fill(tr(u"kadmar: cannot read %1: %2"), {options.file, error_text(errno)}));
        return kExitUsage;
    }
    int read_error = 0, write_error = 0;
    const ReadSummary summary = read_inventory(
        [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
            for (;;) {
                const ssize_t got = ::read(fd, buffer, size);
                if (got >= 0) return static_cast<std::size_t>(got);
                if (errno == EINTR) continue;
                read_error = errno;
                return std::nullopt;
            }
        },
        [&](std::string_view bytes) {
            while (!bytes.empty()) {
                const ssize_t done = ::write(1, bytes.data(), bytes.size());
                if (done < 0 && errno == EINTR) continue;
                if (done <= 0) {
                    write_error = errno;
                    return false;
                }
                bytes.remove_prefix(static_cast<std::size_t>(done));
            }
            return true;
        },
        options.format);
    if (!std_in) ::close(fd);
    if (summary.read_failed)
        put_line(STDERR_FILENO,
                 fill(tr(u"kadmar: cannot read %1: %2"), {options.file, error_text(read_error)}));
    if (summary.write_failed)
        put_line(STDERR_FILENO,
                 fill(tr(u"kadmar: cannot write the records: %1"), {error_text(write_error)}));
    return read_exit_status(summary);
}

}  // namespace

int main(int argc, char** argv) {
    prepare_process();
    set_messages_language(messages_language(env_text("LANGUAGE"), env_text("LC_ALL"),
                                            env_text("LC_MESSAGES"), env_text("LANG")));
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
    // A scan's live line only where a person watches standard error.
    ProgressSink progress;
    if (::isatty(STDERR_FILENO))
        progress = [](const Text& line) {
            const std::string bytes = "\r" + to_native(line) + "\x1b[K";
            (void)!::write(STDERR_FILENO, bytes.data(), bytes.size());
        };
    return run_batch(
        cmd.batch, system_host(),
        [](const Text& line, bool to_stdout) {
            put_line(to_stdout ? STDOUT_FILENO : STDERR_FILENO, line);
        },
        read_ahead(machine_sources()), progress);
}
