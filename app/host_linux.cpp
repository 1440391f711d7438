// Linux host: POSIX files in Windows-1251, the environment, xdg-open.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "app/host.h"

extern char** environ;

namespace kadmar {

std::string to_ansi(TextView text) {
    // Windows-1251, so that reports from Windows and Linux machines can share one file. A
    // character the code page lacks becomes "?", as Windows does.
    std::string out;
    out.reserve(text.size());
    // Opened once: opening costs more than converting a whole report.
    static std::mutex converting;
    static const iconv_t cd = iconv_open("CP1251", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char16_t ch : text) out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
        return out;
    }
    std::string le;
    le.reserve(text.size() * 2);
    for (char16_t ch : text) {
        le.push_back(static_cast<char>(ch & 0xFF));
        le.push_back(static_cast<char>(ch >> 8));
    }
    const std::lock_guard lock(converting);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start for each text
    char* in = le.data();
    std::size_t in_left = le.size();
    char buf[4096];
    while (in_left > 0) {
        char* o = buf;
        std::size_t o_left = sizeof buf;
        const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one character (a surrogate pair counts as one) becomes "?".
        out.push_back('?');
        const auto unit = static_cast<unsigned char>(in[0]) | static_cast<unsigned char>(in[1])
                                                                  << 8;
        std::size_t skip = 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && in_left >= 4) {
            const auto next = static_cast<unsigned char>(in[2]) | static_cast<unsigned char>(in[3])
                                                                      << 8;
            if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
        }
        skip = std::min(skip, in_left);
        in += skip;
        in_left -= skip;
    }
    return out;
}

namespace {

class LinuxHost final : public Host {
  public:
    bool append_line(const Text& path, TextView line) override {
        std::string bytes = to_ansi(line);
        bytes += "\r\n";
        const std::string p = to_utf8(path);
        const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        // One write per line: with O_APPEND two writers never interleave within a line.
        bool ok = true;
        const char* at = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, at, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) ok = false;
        return ok;
    }

    bool file_exists(const Text& path) override {
        struct stat st {};
        return ::stat(to_utf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    Text program_folder() override {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return {};
        std::string exe(buf, static_cast<std::size_t>(n));
        const auto slash = exe.rfind('/');
        return from_utf8(slash == 0 ? "/" : exe.substr(0, slash));
    }

    Text env(TextView name) override {
        const std::string want = to_utf8(name);
        for (char** e = environ; e && *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (!eq || static_cast<std::size_t>(eq - *e) != want.size()) continue;
            if (::strncasecmp(*e, want.c_str(), want.size()) == 0) return from_utf8(eq + 1);
        }
        return {};
    }

    void open_report(const Text&, const Text& report_path) override {
        // argv only, no shell; xdg-open hands the file to the user's default application.
        QProcess::startDetached(QStringLiteral("xdg-open"),
                                {QString::fromStdU16String(report_path)});
    }

    char16_t path_separator() const override { return u'/'; }
};

}  // namespace

Host& system_host() {
    static LinuxHost host;
    return host;
}

}  // namespace kadmar
