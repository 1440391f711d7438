#include "base/small_file_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kadmar {

std::string read_small_file(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // A /proc file is made afresh at each read: read until the end, in pieces as the kernel
    // gives them.
    std::string out;
    std::size_t used = 0;
    for (;;) {
        if (out.size() - used < 4096) out.resize(used + 8192);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            used = 0;
            break;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return out;
}

}  // namespace kadmar
