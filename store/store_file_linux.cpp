/*
 * Vets the path given for the store's database and turns it into a StoreFile: resolved path,
 * device, inode, owner, whether it is empty and, in `uri`, how SQLite should open it. The checks
 * go through one descriptor held on the parent folder, so they all concern the same folder even if
 * its path is renamed meanwhile. The identity recorded there is what lock_store_setup compares
 * before it locks, and what check_held_files compares with the descriptors the process really
 * holds, which tells something only once the database is open. Every refusal leaves as a
 * StoreError.
 */
#include "store/store_file_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/link_rule_linux.h"
#include "base/messages.h"
#include "store/database.h"
#include "store/store_target.h"

namespace kadmar {
namespace {

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};
constexpr int kMostLinks = 8;

[[noreturn]] void refuse(const char16_t* msgid, std::initializer_list<TextView> args = {}) {
    throw StoreError(to_utf8(fill(tr(msgid), args)));
}
[[noreturn]] void refuse_errno(int err) {
    throw StoreError(std::strerror(err));
}

// Owns one descriptor and closes it on every way out, including the throws in judge. Copies are
// deleted because two owners would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reading this link gives the present path of an open file or folder, and appending a name to it
// reaches into that very folder.
std::string fd_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// An empty result means failure. readlink cuts a long target without saying so, so a completely
// filled buffer counts as failure too.
std::string link_text(const std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

// The percent-encoded file: URI of an absolute path: no byte of it is read as a parameter.
std::string file_uri(const std::string& path, const char* parameter) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "file:";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            // Each byte becomes two hex digits: '?' is 0x3F, so digits[3] and digits[15] give
            // "%3F". The unsigned cast above keeps bytes from 0x80 up from becoming negative
            // indexes.
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out + "?" + parameter;
}

// File systems that keep no owner or mode per file: each shows those its mount was given.
bool modes_of_the_mount(int folder) {
    struct statfs fs {};
    // When the file system cannot be told, the folder's modes are taken at their word, which is
    // the stricter outcome in judge.
    if (::fstatfs(folder, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE (ntfs-3g, exFAT, sshfs)
        case 0x4D44:      // FAT
        case 0x2011BAB0:  // exFAT
        case 0x7366746E:  // NTFS (ntfs3)
        case 0x5346544E:  // NTFS
            return true;
        default:
            return false;
    }
}

// Calls itself again for a link's target and after losing a race to create the file. `links`
// counts both, so neither can go on for ever.
StoreFile judge(const std::string& path, StoreUse use, int links) {
    // "/a/s.db" splits into "/a" and "s.db", "/s.db" into "/" and "s.db", and a bare "s.db" is
    // looked up in ".".
    const auto slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") refuse(u"not a file name");
    const Fd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) refuse_errno(errno);
    struct stat in {};
    if (::fstat(folder.get(), &in) != 0) refuse_errno(errno);
    struct stat st {};
    // The entry itself is examined, not what a link points to. Only ENOENT means absent; another
    // error must not lead on to creating a file.
    bool exists = ::fstatat(folder.get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) refuse_errno(errno);
    if (exists && S_ISLNK(st.st_mode)) {
        if (!may_follow(in, st)) refuse(u"symbolic link of another user in a shared folder");
        if (links >= kMostLinks) refuse_errno(ELOOP);
        std::string target = link_text(fd_path(folder.get()) + "/" + base);
        if (target.empty()) refuse_errno(ELOOP);
        // A relative target counts from the link's folder, not from the working directory:
        // "../b/s.db" found in /srv/a becomes "/srv/a/../b/s.db".
        if (!target.starts_with('/')) target = link_text(fd_path(folder.get())) + "/" + target;
        return judge(target, use, links + 1);
    }
    // Past this point a missing file means Write, so a reader never creates a store.
    if (!exists && use == StoreUse::Read) refuse_errno(ENOENT);
    // A folder others may write lets them replace the store or put side files beside it,
    // unless it is sticky: then only the files' owners may. Where the modes are the mount's,
    // not the files' own, the share's rules decide who writes.
    const bool shared = others_may_write(in) && !modes_of_the_mount(folder.get());
    if (shared && !(in.st_mode & S_ISVTX))
        refuse(u"others may write the store's folder, and it is not sticky");
    if (exists && !S_ISREG(st.st_mode)) refuse(u"not a regular file");

    StoreFile file;
    // Taken from the held folder, so links among the parents are already resolved.
    // check_held_files relies on this, as it compares the path as text with what /proc reports.
    file.path = link_text(fd_path(folder.get()));
    if (file.path.empty()) refuse_errno(ENOENT);
    file.path += (file.path == "/" ? "" : "/") + base;
    if (!exists) {
        // O_EXCL makes creation fail if anything, even a link, has taken the name since the look
        // above. In a shared folder the new file is its owner's alone; elsewhere the umask narrows
        // 0666.
        const int made =
            ::openat(folder.get(), base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     shared ? 0600 : 0666);
        if (made < 0) {
            // Another import made it first: judged as found.
            if (errno == EEXIST && links < kMostLinks) return judge(path, use, links + 1);
            refuse_errno(errno);
        }
        const Fd created(made);
        if (::fstat(made, &st) != 0) refuse_errno(errno);
    } else {
        // O_NONBLOCK keeps the open from hanging should a FIFO have taken the file's place. The
        // comparison below then rejects it.
        const Fd opened(::openat(folder.get(), base.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (opened.get() < 0) refuse_errno(errno);
        struct stat now {};
        if (::fstat(opened.get(), &now) != 0) refuse_errno(errno);
        if (now.st_dev != st.st_dev || now.st_ino != st.st_ino || !S_ISREG(now.st_mode))
            refuse(u"the store's file was replaced while it was opened");
        st = now;
        // An empty file passes without a header, since it is a database not yet begun; `empty`
        // records that.
        if (st.st_size > 0) {
            char head[kSqliteHeader.size()] = {};
            const ssize_t got = ::pread(opened.get(), head, sizeof head, 0);
            if (got < 0) refuse_errno(errno);
            if (!is_sqlite_header(std::string_view(head, static_cast<std::size_t>(got))))
                refuse(u"the database is not a store of this program");
        }
    }
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.owner = st.st_uid;
    file.empty = st.st_size == 0;
    bool wal = false;
    for (const char* side : kSideFiles) {
        struct stat s {};
        if (::fstatat(folder.get(), (base + side).c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(s.st_mode) || s.st_uid != file.owner)
            refuse(u"its file %1 is not a regular file of the store's owner",
                   {from_utf8_escaped(base + side)});
        if (std::strcmp(side, "-wal") == 0 && s.st_size > 0) wal = true;
    }
    if (use == StoreUse::Write) {
        file.uri = file_uri(file.path, "mode=rw");
        return file;
    }
    // A reader makes side files where it may write; in another user's folder, a folder it
    // cannot write or on a read-only medium it reads a store that has no log to replay as it
    // is, making none.
    const bool own_folder =
        in.st_uid == ::geteuid() &&
        ::faccessat(AT_FDCWD, fd_path(folder.get()).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    // With immutable=1 SQLite takes no locks and ignores the write-ahead log. A log with content
    // may hold commits not yet in the main file, so such a store is opened with mode=ro even in a
    // folder that is not the reader's own.
    file.immutable = !own_folder && !wal;
    file.uri = file_uri(file.path, file.immutable ? "immutable=1" : "mode=ro");
    return file;
}

}  // namespace

StoreFile judge_store_file(const std::string& path, StoreUse use) {
    return judge(path, use, 0);
}

// Looks at the descriptors already open instead of the path, which could name another file by now.
// A mismatch is kept until the folder stream is closed and thrown after that.
void check_held_files(const StoreFile& file) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) refuse_errno(errno);
    std::optional<Text> wrong;
    while (const dirent* e = ::readdir(fds)) {
        if (e->d_name[0] == '.') continue;
        std::string target = link_text(std::string("/proc/self/fd/") + e->d_name);
        // Linux adds these 10 characters to the link of an unlinked file. Without cutting them, a
        // store removed after it was opened would match no name and go unchecked.
        if (target.ends_with(" (deleted)")) target.resize(target.size() - 10);
        if (!target.starts_with(file.path)) continue;
        const std::string side = target.substr(file.path.size());
        // The shared prefix is not enough: for "/d/s.db" the file "/d/s.db2" leaves "2", which is
        // no side file, and is passed over.
        bool ours = side.empty();
        for (const char* s : kSideFiles) ours = ours || side == s;
        if (!ours) continue;
        struct stat st {};
        if (::fstat(std::atoi(e->d_name), &st) != 0) continue;  // closed since
        if (side.empty()) {
            if (st.st_dev != file.device || st.st_ino != file.inode)
                wrong = tr(u"the store's file was replaced while it was opened");
        } else if (!S_ISREG(st.st_mode) || st.st_uid != file.owner) {
            const auto slash = target.rfind('/');
            wrong = fill(tr(u"its file %1 is not a regular file of the store's owner"),
                         {from_utf8_escaped(target.substr(slash + 1))});
        }
    }
    ::closedir(fds);
    if (wrong) throw StoreError(to_utf8(*wrong));
}

namespace {
// One byte at offset 2^61, far beyond the data and SQLite's own lock bytes. A lock may lie past
// the end of a file and does not make it grow. The zeroed l_pid is required for F_OFD_SETLK.
struct flock setup_byte(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(std::uint64_t{1} << 61);
    fl.l_len = 1;
    return fl;
}
}  // namespace

// Returns the open descriptor that carries the lock, for unlock_store_setup later. Tries every 10
// ms: with wait_ms 25 it tries at 0, 10, 20 and 30, then refuses; with 0 it tries once.
int lock_store_setup(const StoreFile& file, int wait_ms) {
    const int fd = ::open(file.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) refuse_errno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != file.device || st.st_ino != file.inode) {
        ::close(fd);
        refuse(u"the store's file was replaced while it was opened");
    }
    for (int waited = 0;; waited += 10) {
        struct flock fl = setup_byte(F_WRLCK);
        // The lock belongs to this open file description, not to the process, so two calls within
        // one process also exclude each other.
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return fd;
        // A file system without such locks: the engine's own locks are all there is.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return fd;
        if (waited >= wait_ms) {
            ::close(fd);
            refuse(u"another import has been making the file a store for too long");
        }
        ::usleep(10'000);
    }
}

// Gives up the lock but leaves `fd` open. Closing any descriptor of a file drops the ordinary
// record locks the process holds on it, so when to close matters while SQLite has the store open.
void unlock_store_setup(int fd) {
    struct flock fl = setup_byte(F_UNLCK);
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace kadmar
