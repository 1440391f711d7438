// Stands in for a window module that someone put where the program must not look (the current
// folder, a library search path): loading it leaves a mark in the file $KADMAR_PLANTED_MARK.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void leave_mark() {
    const char* mark = std::getenv("KADMAR_PLANTED_MARK");
    if (mark == nullptr) return;
    const int fd = ::open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, "loaded\n", 7) != 7) {
    }
    ::close(fd);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int kadmar_run_window(int, char**, void*, void*) {
    return 99;
}
