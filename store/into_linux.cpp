/*
 * Opens report files and stores for an import on Linux. A name is first resolved to its canonical
 * path, then opened and checked to be a regular file; from there an OpenFile owns the descriptor
 * and reads by offset. The store is PostgreSQL or SQLite, chosen by the form of the target.
 */
#include "store/into_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/native_linux.h"
#include "store/engines_linux.h"
#include "store/store.h"

namespace kadmar {
namespace {

class OpenFile final : public SourceFile {
  public:
    // Device and inode make the identity, as in "2049:131", so two hard links to one file share it
    // while a copy does not.
    OpenFile(int fd, std::string path, const struct stat& st)
        : fd_(fd),
          path_(std::move(path)),
          identity_(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)) {}
    ~OpenFile() override { ::close(fd_); }
    const std::string& path() const override { return path_; }
    std::string identity() const override { return identity_; }
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buffer,
                                       std::size_t size) override {
        // A read broken off by a signal is tried again. 0 means the end of the file, and a short
        // read is passed on as it is.
        for (;;) {
            const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) return std::nullopt;
        }
    }

  private:
    int fd_;
    std::string path_;
    std::string identity_;
};

}  // namespace

std::unique_ptr<SourceFile> open_source(const std::string& file, std::string& why) {
    char* real = ::realpath(file.c_str(), nullptr);
    if (!real) {
        why = std::strerror(errno);
        return nullptr;
    }
    std::string path = real;
    std::free(real);
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check
    // below could refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<OpenFile>(fd, std::move(path), st);
}

std::string path_beside(const std::string& file, const char* name) {
    // "/a/r.txt" keeps "/a/"; with no slash, npos + 1 wraps to 0 and the name stands alone.
    return file.substr(0, file.rfind('/') + 1) + name;
}

Text shown_name(const std::string& native) {
    return from_native(native);
}

std::unique_ptr<Database> open_import_store(const std::string& target,
                                            std::chrono::milliseconds lock_wait,
                                            const std::function<void()>& shared) {
    if (is_postgres_uri(target)) return open_postgres(target, lock_wait);
    return open_sqlite(target, [&](const std::string&) { shared(); });
}

}  // namespace kadmar
