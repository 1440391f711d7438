// A folder that stands in for a file share: every file operation passes through to a backing
// folder after a delay (default 1 ms), as each operation on a share is a round trip to its server.
// Many operations wait at once, as a server serves many clients. Locks stay the kernel's own.
// With --lose TEXT, a write whose bytes hold TEXT is answered as done and never stored, as a
// failing server might; every file is then served uncached, so that what a client reads back is
// the server's own copy.
//   slow_fuse BACKING MOUNT [DELAY_US] [--lose TEXT] [FUSE OPTIONS]
// Run it with -f; unmount it with fusermount3 -u.
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_backing;
useconds_t g_delay_us = 1000;
std::string g_lose;  // a write holding this is lost

std::string real(const char* path) {
    return g_backing + path;
}
void round_trip() {
    ::usleep(g_delay_us);
}
int result(int r) {
    return r < 0 ? -errno : r;
}

int op_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
    round_trip();
    return result(fi ? ::fstat(static_cast<int>(fi->fh), st) : ::lstat(real(path).c_str(), st));
}

int op_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    round_trip();
    DIR* d = ::opendir(real(path).c_str());
    if (!d) return -errno;
    while (const dirent* e = ::readdir(d)) fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags{});
    ::closedir(d);
    return 0;
}

int op_open(const char* path, fuse_file_info* fi) {
    round_trip();
    const int fd = ::open(real(path).c_str(), fi->flags);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    fi->direct_io = !g_lose.empty();
    return 0;
}

int op_create(const char* path, mode_t mode, fuse_file_info* fi) {
    round_trip();
    const int fd = ::open(real(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    fi->direct_io = !g_lose.empty();
    return 0;
}

int op_read(const char*, char* buf, size_t size, off_t off, fuse_file_info* fi) {
    round_trip();
    return result(static_cast<int>(::pread(static_cast<int>(fi->fh), buf, size, off)));
}

// The backing handle was opened with the caller's flags: with O_APPEND every write lands at the
// end whatever the offset, as on a share.
int op_write(const char*, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
    round_trip();
    if (!g_lose.empty() && ::memmem(buf, size, g_lose.data(), g_lose.size()) != nullptr)
        return static_cast<int>(size);
    return result(static_cast<int>(::pwrite(static_cast<int>(fi->fh), buf, size, off)));
}

int op_truncate(const char* path, off_t size, fuse_file_info* fi) {
    round_trip();
    return result(fi ? ::ftruncate(static_cast<int>(fi->fh), size)
                     : ::truncate(real(path).c_str(), size));
}

int op_flush(const char*, fuse_file_info*) {
    round_trip();
    return 0;
}

int op_release(const char*, fuse_file_info* fi) {
    round_trip();
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int op_unlink(const char* path) {
    round_trip();
    return result(::unlink(real(path).c_str()));
}

int op_mkdir(const char* path, mode_t mode) {
    round_trip();
    return result(::mkdir(real(path).c_str(), mode));
}

int op_rmdir(const char* path) {
    round_trip();
    return result(::rmdir(real(path).c_str()));
}

int op_statfs(const char* path, struct statvfs* st) {
    round_trip();
    return result(::statvfs(real(path).c_str(), st));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: slow_fuse BACKING MOUNT [DELAY_US] [--lose TEXT] [FUSE OPTIONS]\n");
        return 2;
    }
    char* backing = ::realpath(argv[1], nullptr);
    if (!backing) {
        std::perror(argv[1]);
        return 2;
    }
    g_backing = backing;
    std::free(backing);
    std::vector<char*> args{argv[0], argv[2]};
    int next = 3;
    if (argc > 3 && argv[3][0] != '-')
        g_delay_us = static_cast<useconds_t>(std::atoi(argv[next++]));
    if (argc > next + 1 && std::strcmp(argv[next], "--lose") == 0) {
        g_lose = argv[next + 1];
        next += 2;
    }
    for (int i = next; i < argc; ++i) args.push_back(argv[i]);
    fuse_operations ops{};
    ops.getattr = op_getattr;
    ops.readdir = op_readdir;
    ops.open = op_open;
    ops.create = op_create;
    ops.read = op_read;
    ops.write = op_write;
    ops.truncate = op_truncate;
    ops.flush = op_flush;
    ops.release = op_release;
    ops.unlink = op_unlink;
    ops.mkdir = op_mkdir;
    ops.rmdir = op_rmdir;
    ops.statfs = op_statfs;
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
