#include "start/process_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include "base/host_linux.h"

namespace kadmar {

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDWR);  // the lowest free descriptor: this one
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    defer_termination_signals();
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");  // the system's own words (strerror) in the user's language
}

}  // namespace kadmar
