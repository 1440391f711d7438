#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "facts/assemble.h"
#include "facts/disk_health.h"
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

// The file replaced whole: written beside under a name of its own, given its group and mode
// before it has any text, then renamed over the old one.
bool replace_file(int folder, const std::string& name, const std::string& text,
                  const RootStepFiles& files) {
    const std::string temporary = "." + name + ".new";
    ::unlinkat(folder, temporary.c_str(), 0);
    const int fd = ::openat(folder, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool owned = !files.readers || ::fchown(fd, static_cast<uid_t>(-1),
                                                  static_cast<gid_t>(*files.readers)) == 0;
    const bool mode = owned && ::fchmod(fd, files.readers ? 0640 : 0644) == 0;
    const bool written =
        mode && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return true;
}

// The folder run/kadmar/<last> under the root, each step made safely; -1 when one is not.
int safe_path(int rootfd, const char* last) {
    int fd = ::dup(rootfd);
    for (const char* part : {"run", "kadmar", last}) {
        if (fd < 0) return -1;
        const int next = safe_folder(fd, part);
        ::close(fd);
        fd = next;
    }
    return fd;
}

int copy_dmi(const std::filesystem::path& root, int folder, const RootStepFiles& files) {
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
            ::unlinkat(folder, std::string(attr).c_str(), 0);  // nothing stale stays behind
            continue;
        }
        if (replace_file(folder, std::string(attr), value + "\n", files)) ++written;
    }
    return written;
}

// Each disk's verdict, or why it has none ("not supported"); a disk gone since the last boot
// loses its file.
int copy_health(const std::filesystem::path& root, int folder, const RootStepFiles& files) {
    std::set<std::string> disks;
    const std::string block = (root / std::string(linux_paths::kBlock)).string();
    if (DIR* d = ::opendir(block.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n[0] != '.' && is_whole_disk(n) && n.size() <= 64) disks.insert(n);
        }
        ::closedir(d);
    }
    int written = 0;
    for (const std::string& disk : disks) {
        Sources answers;
        fetch_smart(root.string(), disk, answers);
        const TextFact health = smart_health(answers, disk);
        const std::string line = health                    ? *health.value
                                 : health.why == kNotFound ? std::string(kNotSupported)
                                                           : health.why;
        if (replace_file(folder, disk, line + "\n", files)) ++written;
    }
    const int listing = ::dup(folder);
    if (DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        std::set<std::string> stale;
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n[0] != '.' && !disks.count(n)) stale.insert(n);
        }
        ::closedir(d);
        for (const std::string& n : stale) ::unlinkat(folder, n.c_str(), 0);
    } else if (listing >= 0) {
        ::close(listing);
    }
    return written;
}

}  // namespace

int run_root_step(const std::filesystem::path& root, const RootStepFiles& files) {
    const int rootfd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootfd < 0) return -1;
    int written = 0;
    for (const char* folder : {"dmi", "health"}) {
        const int fd = safe_path(rootfd, folder);
        if (fd < 0) {
            ::close(rootfd);
            return -1;
        }
        written += folder[0] == 'd' ? copy_dmi(root, fd, files) : copy_health(root, fd, files);
        ::close(fd);
    }
    ::close(rootfd);
    return written;
}

}  // namespace kadmar::facts
