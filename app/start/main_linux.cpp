#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/host_linux.h"
#include "app/start/batch.h"
#include "app/start/machine.h"
#include "app/start/process_linux.h"
#include "app/start/window_linux.h"
#include "app/version.h"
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

// --read: the records go to standard output as they are complete.
int read_report(const ReadOptions& options) {
    const bool std_in = options.file == u"-";
    const int fd = std_in ? 0 : ::open(to_native(options.file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_line(STDERR_FILENO, u"kadmar: cannot read " + options.file + u": " + error_text(errno));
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
                 u"kadmar: cannot read " + options.file + u": " + error_text(read_error));
    if (summary.write_failed)
        put_line(STDERR_FILENO, u"kadmar: cannot write the records: " + error_text(write_error));
    return read_exit_status(summary);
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
        read_ahead(std::move(sources)));
}
