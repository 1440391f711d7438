#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "facts/fetch.h"

namespace kadmar::facts {

namespace {

class Fetcher {
  public:
    Fetcher(const std::filesystem::path& root, Sources& out) : root_(root.native()), out_(out) {
        if (root_.empty() || root_.back() != '/') root_ += '/';
    }

    // The file's bytes; a file that is not there is left out, one this user may not open is
    // kept with its reason. An attribute the driver refuses to give (the speed of a link that
    // is down) reads as empty. O_NONBLOCK: a FIFO in a folder never stops the run.
    void file(const std::string& name, std::size_t limit = 1 << 20) {
        const std::string full = root_ + name;
        const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM) out_.deny(name, std::string(kNeedsRoot));
            return;
        }
        // Kernel files tell no size (st_size 0 or 4096) and are small: read a page at a time. A
        // large file (dpkg's status) is read in as few calls as its size allows.
        std::string bytes;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 65536)
            bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, limit));
        char page[4096];
        for (;;) {
            const bool large = bytes.capacity() - bytes.size() > sizeof page;
            const std::size_t had = bytes.size();
            if (large) bytes.resize(bytes.capacity());
            char* into = large ? bytes.data() + had : page;
            const std::size_t room = large ? bytes.size() - had : sizeof page;
            const ssize_t n = ::read(fd, into, room);
            const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
            if (large)
                bytes.resize(had + got);
            else
                bytes.append(page, got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const bool denied = errno == EACCES || errno == EPERM;
                ::close(fd);
                if (denied)
                    out_.deny(name, std::string(kNeedsRoot));
                else
                    out_.put(name, {});
                return;
            }
            if (n == 0) break;
            if (bytes.size() > limit) {
                bytes.resize(limit);
                break;
            }
        }
        ::close(fd);
        out_.put(name, std::move(bytes));
    }

    std::vector<std::string> list(const std::string& folder) const {
        std::vector<std::string> names;
        const std::string full = root_ + folder;
        if (DIR* d = ::opendir(full.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        return names;
    }

  private:
    std::string root_;
    Sources& out_;
};

std::string join(std::string_view a, std::string_view b) {
    std::string out(a);
    out += '/';
    out += b;
    return out;
}

}  // namespace

Sources fetch_sources(const std::filesystem::path& root, const FactsWanted& wanted) {
    namespace p = linux_paths;
    Sources out;
    Fetcher f(root, out);
    f.file(std::string(p::kEntryPoint));
    f.file(std::string(p::kTable));
    for (const char* attr :
         {"sys_vendor", "product_name", "product_version", "product_serial", "product_uuid",
          "product_sku", "product_family", "board_vendor", "board_name", "board_serial",
          "chassis_type", "chassis_serial", "bios_vendor", "bios_version", "bios_date"}) {
        f.file(join(p::kDmiId, attr));
        f.file(join(join(p::kRootStep, "dmi"), attr));
    }
    f.file(std::string(p::kMachineId));
    for (const std::string_view name :
         {p::kOsRelease, p::kKernelRelease, p::kKernelArch, p::kProcStat, p::kTimeZone})
        f.file(std::string(name));
    f.file(std::string(p::kCpuInfo));
    f.file(std::string(p::kCpuMaxFreq));
    for (const std::string& dev : f.list(std::string(p::kBlock))) {
        const std::string base = join(p::kBlock, dev);
        for (const char* attr : {"dev", "size", "queue/rotational", "device/model", "device/serial",
                                 "device/firmware_rev", "device/rev"})
            f.file(join(base, attr));
        if (const std::string* devno = out.bytes(join(base, "dev"))) {
            std::string id = *devno;
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (id.find('/') == std::string::npos) f.file(join(p::kUdev, "b" + id));
        }
        f.file(join(join(p::kRootStep, "health"), dev));
    }
    for (const std::string& dev : f.list(std::string(p::kNet))) {
        const std::string base = join(p::kNet, dev);
        for (const char* attr : {"address", "type", "speed", "uevent", "device/uevent"})
            f.file(join(base, attr));
        if (const std::string* uevent = out.bytes(join(base, "uevent"))) {
            const auto at = uevent->find("IFINDEX=");
            if (at != std::string::npos) {
                std::string index = uevent->substr(at + 8, uevent->find('\n', at) - at - 8);
                if (index.find_first_not_of("0123456789") == std::string::npos && !index.empty())
                    f.file(join(p::kUdev, "n" + index));
            }
        }
    }
    for (const std::string& conn : f.list(std::string(p::kDrm))) {
        if (conn.find('-') == std::string::npos) continue;
        f.file(join(join(p::kDrm, conn), "status"));
        f.file(join(join(p::kDrm, conn), "edid"));
    }
    if (wanted.software) f.file(std::string(p::kDpkgStatus), std::size_t(256) << 20);
    return out;
}

}  // namespace kadmar::facts
