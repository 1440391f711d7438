#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/start/batch.h"
#include "app/start/machine.h"
#include "app/start/window_linux.h"
#include "app/version.h"

using namespace kadmar;

namespace {

void put(std::FILE* f, const Text& line) {
    const std::string s = to_utf8(line) + "\n";
    std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
}

Text error_text(int error) {
    return from_utf8(std::strerror(error));
}

// --read: the records go to standard output as they are complete.
int read_report(const ReadOptions& options) {
    const bool std_in = options.file == u"-";
    const int fd = std_in ? 0 : ::open(to_utf8(options.file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put(stderr, u"kadmar: cannot read " + options.file + u": " + error_text(errno));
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
        put(stderr, u"kadmar: cannot read " + options.file + u": " + error_text(read_error));
    if (summary.write_failed)
        put(stderr, u"kadmar: cannot write the records: " + error_text(write_error));
    return read_exit_status(summary);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Text> args;
    for (int i = 1; i < argc; ++i) args.push_back(from_utf8(argv[i]));
    std::error_code ec;
    const Text cwd = from_utf8(std::filesystem::current_path(ec).string());
    const Command cmd = parse_command(args, cwd);
    if (const auto reply = text_reply(cmd, kVersion)) {
        for (const auto& line : reply->out) put(stdout, line);
        for (const auto& line : reply->err) put(stderr, line);
        return reply->status;
    }
    if (cmd.kind == CommandKind::Window) return start_window(argc, argv);
    if (cmd.kind == CommandKind::Read) return read_report(cmd.read);
    // No application object and no toolkit platform: the facts are read without them, so no
    // display setting can stop the run.
    // Standard error carries the report's messages one per line; Qt's own notes would mix in.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg) put(stderr, msg.toStdU16String());
    });
    return run_batch(
        cmd.batch, system_host(),
        [](const Text& line, bool to_stdout) { put(to_stdout ? stdout : stderr, line); },
        machine_sources());
}
