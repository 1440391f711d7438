#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "facts/assemble.h"
#include "facts/linux_files.h"
#include "facts/root_step.h"

namespace kadmar::facts {

namespace {

// The folder `name` in `parent`: made when missing; refused when it is a link, not a folder, or
// another user's (a folder a user made there first could take the files elsewhere).
int safe_folder(int parent, const char* name) {
    if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) return -1;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 022) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The file replaced whole: written beside under a name of its own, then renamed over it.
bool replace_file(int folder, const std::string& name, const std::string& text) {
    const std::string temporary = "." + name + ".new";
    ::unlinkat(folder, temporary.c_str(), 0);
    const int fd = ::openat(folder, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace

int run_root_step(const std::filesystem::path& root) {
    int rootfd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootfd < 0) return -1;
    int fd = rootfd;
    for (const char* part : {"run", "kadmar", "dmi"}) {
        const int next = safe_folder(fd, part);
        ::close(fd);
        if (next < 0) return -1;
        fd = next;
    }
    int written = 0;
    for (const std::string_view attr : kRootOnlyDmi) {
        const std::string source =
            (root / std::string(linux_paths::kDmiId) / std::string(attr)).string();
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (in < 0) continue;
        char buf[512];
        const ssize_t n = ::read(in, buf, sizeof buf);
        ::close(in);
        const std::string value =
            n > 0 ? root_step_value(std::string_view(buf, static_cast<std::size_t>(n))) : "";
        if (value.empty()) {
            ::unlinkat(fd, std::string(attr).c_str(), 0);  // nothing stale stays behind
            continue;
        }
        if (replace_file(fd, std::string(attr), value + "\n")) ++written;
    }
    ::close(fd);
    return written;
}

}  // namespace kadmar::facts
