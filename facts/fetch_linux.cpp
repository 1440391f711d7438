#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "facts/addresses.h"
#include "facts/disk_health.h"
#include "facts/fetch.h"
#include "facts/linux_files.h"
#include "facts/printers.h"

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

// Every interface's addresses from the kernel's routing socket: an address with a lifetime was
// leased (a DHCP client sets one; for IPv6 also router advertisements, so only IPv4 tells DHCP),
// one without was set by hand. The interfaces named in sysfs get a source each, empty when
// they have no address; none at all when the socket does not answer.
void addresses(Sources& out, const std::vector<std::string>& interfaces) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return;
    const timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        ifaddrmsg body;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = RTM_GETADDR;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.header.nlmsg_seq = 1;
    ask.body.ifa_family = AF_UNSPEC;
    std::map<std::string, std::string> lines;
    bool done = false;
    if (::send(fd, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
        alignas(nlmsghdr) char buf[16384];
        for (int reads = 0; reads < 4096 && !done; ++reads) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            int left = static_cast<int>(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                if (h->nlmsg_type != RTM_NEWADDR) continue;
                const auto* a = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
                if (a->ifa_family != AF_INET && a->ifa_family != AF_INET6) continue;
                const void* address = nullptr;
                const void* local = nullptr;
                std::uint32_t flags = a->ifa_flags;
                int room = static_cast<int>(IFA_PAYLOAD(h));
                for (auto* r = IFA_RTA(a); RTA_OK(r, room); r = RTA_NEXT(r, room)) {
                    if (r->rta_type == IFA_ADDRESS) address = RTA_DATA(r);
                    if (r->rta_type == IFA_LOCAL) local = RTA_DATA(r);
                    if (r->rta_type == IFA_FLAGS && RTA_PAYLOAD(r) >= sizeof flags)
                        std::memcpy(&flags, RTA_DATA(r), sizeof flags);
                }
                // On a point-to-point link IFA_ADDRESS is the peer's; the own one is IFA_LOCAL.
                if (local) address = local;
                char name[IF_NAMESIZE + 1] = {};
                char text[INET6_ADDRSTRLEN] = {};
                if (!address || !::if_indextoname(a->ifa_index, name) ||
                    !::inet_ntop(a->ifa_family, address, text, sizeof text))
                    continue;
                const bool leased = !(flags & IFA_F_PERMANENT);
                const char* origin = a->ifa_family == AF_INET6 ? "-" : leased ? "dhcp" : "static";
                lines[name] += address_line(text, a->ifa_prefixlen, origin);
            }
        }
    }
    ::close(fd);
    if (!done) return;
    for (const std::string& i : interfaces) out.put(join(kLinuxAddresses, i), lines[i]);
}

// What a program printed on its standard output, run as a child (no shell: the arguments go as
// they are), or nothing when it cannot be started, fails, or has not ended within `limit`: then
// it is killed. At most `max_bytes` are kept.
std::optional<std::string> run_bounded(const std::string& program, std::vector<std::string> args,
                                       std::chrono::milliseconds limit, std::size_t max_bytes) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, ends[1], 1);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* no_environment[] = {const_cast<char*>("LC_ALL=C"), nullptr};
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), no_environment);
    posix_spawn_file_actions_destroy(&files);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        return std::nullopt;
    }
    std::string out;
    bool whole = false;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{ends[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[65536];
        const ssize_t n = ::read(ends[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > max_bytes) break;
    }
    ::close(ends[0]);
    if (!whole) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> software_stamp(const std::filesystem::path& root) {
    std::string base = root.native();
    if (base.empty() || base.back() != '/') base += '/';
    // rpm's list comes from a child: no stamp of a file tells it.
    if (::access((base + "usr/bin/rpm").c_str(), X_OK) == 0) return std::nullopt;
    struct stat st {};
    if (::stat((base + std::string(linux_paths::kDpkgStatus)).c_str(), &st) != 0)
        return std::nullopt;
    return "dpkg " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

Sources fetch_sources(const std::filesystem::path& root, const FactsWanted& wanted) {
    namespace p = linux_paths;
    Sources out;
    Fetcher f(root, out);
    const bool this_machine = std::filesystem::path(root).lexically_normal() == "/";
    // The print server is asked first and answers while the files are read.
    std::function<void(Sources&)> printers;
    if (this_machine) printers = ask_printers();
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
        // Only root may ask a disk; a corpus folder holds the answers as files.
        if (is_whole_disk(dev) && (::geteuid() == 0 || !this_machine))
            fetch_smart(root.native(), dev, out);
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
    // The kernel's answer is this machine's, not the root folder's.
    if (this_machine) addresses(out, f.list(std::string(p::kNet)));
    // So is the print server's; a corpus folder holds its answer as a file.
    if (printers)
        printers(out);
    else
        f.file(std::string(kLinuxPrinters));
    for (const std::string& conn : f.list(std::string(p::kDrm))) {
        if (conn.find('-') == std::string::npos) continue;
        f.file(join(join(p::kDrm, conn), "status"));
        f.file(join(join(p::kDrm, conn), "edid"));
    }
    if (wanted.software && !wanted.software_unchanged) {
        f.file(std::string(p::kDpkgStatus), std::size_t(256) << 20);
        // rpm where the root has it: by its path under the root, never looked up in PATH.
        std::string rpm = root.native();
        if (rpm.empty() || rpm.back() != '/') rpm += '/';
        rpm += "usr/bin/rpm";
        if (::access(rpm.c_str(), X_OK) == 0) {
            if (auto listed = run_bounded(rpm, {"-qa", "--qf", kRpmQueryFormat},
                                          std::chrono::seconds(20), std::size_t(64) << 20))
                out.put(std::string(p::kRpmQuery), std::move(*listed));
            else
                out.deny(std::string(p::kRpmQuery), "rpm gave no answer");
        }
    }
    return out;
}

}  // namespace kadmar::facts
