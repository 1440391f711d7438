// The processor's model name from /proc/cpuinfo; the type code from the machine name otherwise.
#include "sysinfo/processor_linux.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "sysinfo/processor.h"

namespace kadmar {

std::optional<Text> model_name_from_cpuinfo(std::string_view text) {
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        if (key != "model name") continue;
        const std::string_view value = line.substr(colon + 1);
        const auto b = value.find_first_not_of(" \t");
        const auto e = value.find_last_not_of(" \t");
        if (b == std::string_view::npos) return std::nullopt;
        return from_utf8(std::string(value.substr(b, e - b + 1)));
    }
    return std::nullopt;
}

namespace {

// /proc/cpuinfo as far as the first model name: the kernel writes it a processor at a time, and
// on a machine of many processors the rest costs more than the whole of the name.
std::optional<Text> first_model_name() {
    const int fd = ::open("/proc/cpuinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    std::optional<Text> name;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            name = model_name_from_cpuinfo(text);  // the last line may have no line end
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Whole lines only: a name cut by the end of a read is not the name.
        name = model_name_from_cpuinfo(std::string_view(text).substr(0, text.rfind('\n') + 1));
        if (name) break;
    }
    ::close(fd);
    return name;
}

}  // namespace

ProcessorFacts read_processor() {
    ProcessorFacts p;
    p.name = first_model_name();
    struct utsname u {};
    if (::uname(&u) == 0) {
        const std::string m = u.machine;
        if (m == "i386")
            p.type = 386;
        else if (m == "i486")
            p.type = 486;
        else if (m == "i586" || m == "i686")
            p.type = 586;
    }
    return p;
}

}  // namespace kadmar
