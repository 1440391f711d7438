// A file system whose statfs never answers, like a network mount whose server is gone: the
// kernel holds the asking thread until this process dies. Everything else answers as an empty
// folder. Run it in the foreground and single-threaded (-f -s) and kill it with SIGKILL.
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int getattr(const char* path, struct stat* st, fuse_file_info*) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
}

int statfs(const char*, struct statvfs*) {
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    fuse_operations ops{};
    ops.getattr = getattr;
    ops.statfs = statfs;
    return fuse_main(argc, argv, &ops, nullptr);
}
