#include "store/into_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/messages.h"
#include "base/native_linux.h"
#include "inventory/facts_line.h"
#include "store/engines_linux.h"
#include "store/store.h"

namespace kadmar {
namespace {

class OpenFile final : public SourceFile {
  public:
    OpenFile(int fd, std::string path, const struct stat& st)
        : fd_(fd),
          path_(std::move(path)),
          identity_(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)) {}
    ~OpenFile() override { ::close(fd_); }
    const std::string& path() const override { return path_; }
    std::string identity() const override { return identity_; }
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buffer,
                                       std::size_t size) override {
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

// To the millisecond: the imports of one call share it, and it tells the call from the next,
// so a store read back knows what its newest call brought.
std::string now_utc() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    ::gmtime_r(&now.tv_sec, &tm);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(now.tv_nsec / 1000000));
    return text;
}

}  // namespace

std::unique_ptr<SourceFile> open_source(const std::string& file, std::string& why) {
    char* real = ::realpath(file.c_str(), nullptr);
    if (!real) {
        why = std::strerror(errno);
        return nullptr;
    }
    std::string path = real;
    std::free(real);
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

int read_into(const std::vector<std::string>& files, const std::string& target,
              const std::function<void(const Text& line)>& note,
              std::chrono::milliseconds lock_wait, const std::optional<std::string>& facts_file) {
    const bool server = is_postgres_uri(target);
    const std::string shown = server ? without_password(target) : target;
    std::unique_ptr<Database> db;
    try {
        db = server ? open_postgres(target, lock_wait)
                    : open_sqlite(target, [&](const std::string&) {
                          note(
                              tr(u"kadmar: the store is on a network or FUSE file system: it "
                                 u"keeps a rollback journal, not a write-ahead log"));
                      });
        prepare_store(*db);
    } catch (const StoreError& e) {
        note(fill(tr(u"kadmar: cannot use the store %1: %2"),
                  {from_native(shown), from_utf8(e.what())}));
        return 2;
    }
    const std::string at = now_utc();
    int status = 0;
    for (const auto& file : files) {
        std::string why;
        auto source = open_source(file, why);
        if (!source) {
            note(fill(tr(u"kadmar: cannot read %1: %2"), {from_native(file), from_native(why)}));
            status = 2;
            continue;
        }
        try {
            // The facts file named, or the one beside the report when there is one.
            const auto slash = source->path().rfind('/');
            std::string facts_why;
            auto facts = open_source(
                facts_file.value_or(source->path().substr(0, slash + 1) + kFactsFileUtf8),
                facts_why);
            if (!facts && facts_file) {
                note(fill(tr(u"kadmar: cannot read %1: %2"),
                          {from_native(*facts_file), from_native(facts_why)}));
                status = 2;
            }
            const SourceSummary s = import_source(*db, *source, at, facts.get());
            note(u"kadmar: " + summary_line(s, from_native(source->path())));
            if (s.incomplete > 0 && status == 0) status = 1;
        } catch (const StoreError& e) {
            note(fill(tr(u"kadmar: %1: nothing stored: %2"),
                      {from_native(source->path()), from_utf8(e.what())}));
            status = 2;
        }
    }
    return status;
}

}  // namespace kadmar
