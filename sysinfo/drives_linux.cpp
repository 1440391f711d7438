// Drives on Linux: mounts from /proc/self/mountinfo, labels and ids from udev's /dev/disk links
// or, where udev has none (containers, chroots, minimal systems), from the device itself,
// removable and CD from sysfs, free space from statfs in child processes bounded by a deadline.
#include "sysinfo/drives_linux.h"

#include <blkid.h>  // the types only: the library is loaded when a device must be read
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "base/bounded.h"
#include "base/loaded_library_linux.h"
#include "base/small_file_linux.h"
#include "sysinfo/drives.h"

namespace kadmar {
namespace linux_drives {
namespace {

// mountinfo escapes blank, tab, newline and backslash as \ooo.
std::string unescape_octal(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() &&
            std::all_of(s.begin() + i + 1, s.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out.push_back(
                static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool under(std::string_view path, std::string_view tree) {
    return path == tree ||
           (path.starts_with(tree) && path.size() > tree.size() && path[tree.size()] == '/');
}

bool has_option(std::string_view options, std::string_view want) {
    std::size_t at = 0;
    while (at <= options.size()) {
        const auto comma = options.find(',', at);
        const auto end = comma == std::string_view::npos ? options.size() : comma;
        if (options.substr(at, end - at) == want) return true;
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return false;
}

bool is_network_fs(std::string_view t) {
    static const std::set<std::string_view> kinds = {
        "nfs",  "nfs4",       "cifs",      "smb3", "smbfs", "ncpfs",      "afs",
        "coda", "fuse.sshfs", "glusterfs", "ceph", "davfs", "fuse.davfs2"};
    return kinds.count(t) != 0;
}

std::uint64_t free_of(const struct statfs& st) {
    const auto unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(unit);
}

}  // namespace

std::optional<std::uint64_t> free_space_here(const char* path) {
    struct statfs st {};
    if (::statfs(path, &st) != 0) return std::nullopt;
    return free_of(st);
}

std::optional<std::uint64_t> total_space_here(const char* path) {
    struct statfs st {};
    if (::statfs(path, &st) != 0) return std::nullopt;
    const auto unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    return static_cast<std::uint64_t>(st.f_blocks) * static_cast<std::uint64_t>(unit);
}

namespace {

bool is_hex(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace

std::vector<Mount> parse_mountinfo(std::string_view text) {
    std::vector<Mount> out;
    std::vector<std::string_view> w;  // views into `text`: only a mount's own fields are copied
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Fields are parted by single blanks; the kernel escapes blank, tab, LF and backslash in
        // them but not CR, which must stay inside its field.
        w.clear();
        for (std::size_t at = 0; at <= line.size();) {
            const auto blank = std::min(line.find(' ', at), line.size());
            if (blank > at) w.emplace_back(line.substr(at, blank - at));
            at = blank + 1;
        }
        const auto dash = std::find(w.begin(), w.end(), "-");
        if (w.size() < 6 || dash == w.end() || dash - w.begin() < 6 || w.end() - dash < 3) continue;
        Mount m;
        m.device = std::string(w[2]);
        m.root = unescape_octal(w[3]);
        m.mount_point = unescape_octal(w[4]);
        m.options = std::string(w[5]);
        m.fs_type = std::string(*(dash + 1));
        m.source = unescape_octal(*(dash + 2));
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<DriveMount> select_drives(const std::vector<Mount>& mounts,
                                      const std::function<int(const Mount&)>& block_type) {
    auto under_any = [](const std::string& p, std::initializer_list<std::string_view> trees) {
        return std::any_of(trees.begin(), trees.end(),
                           [&](std::string_view t) { return under(p, t); });
    };
    // Sorted by mount point, so that the first mount of a device mounted twice wins.
    std::vector<const Mount*> sorted;
    for (const auto& m : mounts) sorted.push_back(&m);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Mount* a, const Mount* b) {
        return a->mount_point < b->mount_point;
    });
    std::set<std::string> devices_seen;
    std::vector<DriveMount> out;
    for (const Mount* m : sorted) {
        const bool ram = m->fs_type == "tmpfs" || m->fs_type == "ramfs";
        const bool block = m->source.starts_with("/dev/");
        if (m->mount_point == "/") {
            // The root is always a drive, whatever holds it (an overlay in a container).
            devices_seen.insert(m->device);
            const int type = is_network_fs(m->fs_type) ? kDriveNetwork
                             : ram                     ? kDriveRamDisk
                             : block                   ? block_type(*m)
                                                       : kDriveFixed;
            out.push_back({*m, type});
            continue;
        }
        if (under_any(m->mount_point, {"/proc", "/sys", "/dev"})) continue;
        if (is_network_fs(m->fs_type)) {
            if (devices_seen.insert(m->device).second) out.push_back({*m, kDriveNetwork});
            continue;
        }
        if (ram) {
            // The system's own RAM file systems live under /run; a read-only one holds nothing.
            if (!under(m->mount_point, "/run") && has_option(m->options, "rw"))
                out.push_back({*m, kDriveRamDisk});
            continue;
        }
        if (!block) continue;
        if (m->fs_type == "squashfs" && m->source.starts_with("/dev/loop")) continue;  // packages
        // A bind mount of part of a file system (a folder, or a file such as /etc/hosts) is not
        // a drive of its own; btrfs mounts its subvolumes this way.
        if (m->root != "/" && m->fs_type != "btrfs") continue;
        if (!devices_seen.insert(m->device).second) continue;
        out.push_back({*m, block_type(*m)});
    }
    return out;
}

std::optional<std::int32_t> serial_from_uuid(std::string_view id) {
    std::string hex;
    if (id.size() == 9 && id[4] == '-' && is_hex(id.substr(0, 4)) && is_hex(id.substr(5)))
        hex = std::string(id.substr(0, 4)) + std::string(id.substr(5));
    else if (id.size() == 16 && is_hex(id))
        hex = std::string(id.substr(8));
    else if (id.size() >= 8 && is_hex(id.substr(0, 8)))
        hex = std::string(id.substr(0, 8));
    else
        return std::nullopt;
    const auto v = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    return static_cast<std::int32_t>(v);
}

std::string decode_udev_name(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && is_hex(s.substr(i + 2, 2))) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::optional<std::string> udev_property(std::string_view record, std::string_view key) {
    std::size_t at = 0;
    while (at < record.size()) {
        auto end = record.find('\n', at);
        if (end == std::string_view::npos) end = record.size();
        const auto line = record.substr(at, end - at);
        if (line.starts_with("E:") && line.substr(2).starts_with(key) &&
            line.size() > 2 + key.size() && line[2 + key.size()] == '=')
            return std::string(line.substr(3 + key.size()));
        at = end + 1;
    }
    return std::nullopt;
}

namespace {

// libblkid, loaded the first time a device itself must be read: where udev names the volumes
// (most machines) a run maps none of it.
struct Blkid {
    decltype(&blkid_new_probe) new_probe = nullptr;
    decltype(&blkid_probe_set_device) set_device = nullptr;
    decltype(&blkid_probe_enable_superblocks) enable_superblocks = nullptr;
    decltype(&blkid_probe_set_superblocks_flags) set_superblocks_flags = nullptr;
    decltype(&blkid_do_safeprobe) do_safeprobe = nullptr;
    decltype(&blkid_probe_lookup_value) lookup_value = nullptr;
    decltype(&blkid_free_probe) free_probe = nullptr;
    bool complete = false;

    static const Blkid& get() {
        static const Blkid b = [] {
            Blkid x;
            LoadedLibrary lib("libblkid.so.1");
            lib.bind(x.new_probe, "blkid_new_probe");
            lib.bind(x.set_device, "blkid_probe_set_device");
            lib.bind(x.enable_superblocks, "blkid_probe_enable_superblocks");
            lib.bind(x.set_superblocks_flags, "blkid_probe_set_superblocks_flags");
            lib.bind(x.do_safeprobe, "blkid_do_safeprobe");
            lib.bind(x.lookup_value, "blkid_probe_lookup_value");
            lib.bind(x.free_probe, "blkid_free_probe");
            x.complete = lib.complete();
            return x;
        }();
        return b;
    }
};

}  // namespace

std::optional<Volume> probe_volume(const std::string& node) {
    // Opened as libblkid opens it, and first: a device this user may not read loads nothing.
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const Blkid& b = Blkid::get();
    const blkid_probe probe = b.complete ? b.new_probe() : nullptr;
    if (!probe || b.set_device(probe, fd, 0, 0) != 0) {
        if (probe) b.free_probe(probe);
        ::close(fd);
        return std::nullopt;
    }
    b.enable_superblocks(probe, 1);
    b.set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID);
    std::optional<Volume> v;
    if (b.do_safeprobe(probe) == 0) {
        auto value = [&](const char* name) -> std::optional<std::string> {
            const char* data = nullptr;
            std::size_t size = 0;
            if (b.lookup_value(probe, name, &data, &size) != 0 || !data) return std::nullopt;
            return std::string(data, ::strnlen(data, size));  // the size counts the NUL
        };
        v = Volume{value("TYPE"), value("LABEL").value_or(std::string()), value("UUID")};
    }
    b.free_probe(probe);  // leaves the descriptor it was handed
    ::close(fd);
    return v;
}

std::optional<std::uint64_t> free_space(const std::string& point,
                                        std::chrono::milliseconds deadline, bool ask_here) {
    using Clock = std::chrono::steady_clock;
    const char* path = point.c_str();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return ask_here ? free_space_here(path) : std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {  // no process to be had: a process limit
        ::close(ends[0]);
        ::close(ends[1]);
        return ask_here ? free_space_here(path) : std::nullopt;
    }
    if (child == 0) {
        // System calls only from here on: the parent has other threads. While it may hang, the
        // child holds none of the parent's descriptors (a report's lock, a caller's pipe).
        if (ends[1] != 3) ::dup2(ends[1], 3);
        ::close_range(0, 2, 0);
        ::close_range(4, ~0U, 0);
        struct statfs st {};
        std::uint64_t answer[2] = {0, 0};  // answered, bytes
        if (::statfs(path, &st) == 0) {
            answer[0] = 1;
            answer[1] = free_of(st);
        }
        [[maybe_unused]] const auto n = ::write(3, answer, sizeof answer);
        ::_exit(0);
    }
    ::close(ends[1]);
    std::uint64_t answer[2] = {0, 0};
    std::size_t got = 0;
    const auto end = Clock::now() + deadline;
    while (got < sizeof answer) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{ends[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n =
            ::read(ends[0], reinterpret_cast<char*>(answer) + got, sizeof answer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(ends[0]);
    if (got == sizeof answer) {
        ::waitpid(child, nullptr, 0);  // it exits right after its answer
        return answer[0] ? std::optional<std::uint64_t>(answer[1]) : std::nullopt;
    }
    // Reaped if it can die now; one the kernel holds stays behind, and outlives us harmlessly.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, WNOHANG);
    return std::nullopt;
}

}  // namespace linux_drives

namespace {

namespace fs = std::filesystem;
using linux_drives::Mount;

// /dev/disk/by-<kind>/<name> -> the device node it points at.
std::map<std::string, std::string> udev_names(const char* kind) {
    std::map<std::string, std::string> by_node;
    std::error_code ec;
    for (fs::directory_iterator it(std::string("/dev/disk/by-") + kind, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto node = fs::canonical(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        by_node.emplace(node.string(),
                        linux_drives::decode_udev_name(it->path().filename().string()));
    }
    return by_node;
}

int block_type(const Mount& m) {
    if (m.fs_type == "iso9660" || m.fs_type == "udf") return kDriveCdRom;
    // The kernel's link names the device's own folder ("../../devices/.../block/sda/sda1"); the
    // link is read once, and the files are reached through it, so no step of the way is read as
    // a link of its own.
    const std::string link = "/sys/dev/block/" + m.device;
    char target[1024];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return kDriveFixed;
    const std::string_view to(target, static_cast<std::size_t>(n));
    if (to.substr(to.find_last_of('/') + 1).starts_with("sr")) return kDriveCdRom;
    // A partition has no "removable" of its own; its disk has (".." from the device's folder).
    for (const char* file : {"/removable", "/../removable"}) {
        const std::string r = read_small_file(link + file);
        if (!r.empty()) return r[0] == '1' ? kDriveRemovable : kDriveFixed;
    }
    return kDriveFixed;
}

}  // namespace

std::vector<DriveFacts> read_drives(std::chrono::milliseconds deadline) {
    const auto mounts = linux_drives::parse_mountinfo(read_small_file("/proc/self/mountinfo"));
    const auto drives = linux_drives::select_drives(mounts, block_type);

    // A file system the kernel answers for itself is asked here: at once, and cheaper than a
    // thread. A network or FUSE one, whose server can hold the asking thread in the kernel for
    // good, is asked by a child process of its own, each waited for by a worker of its own no
    // longer than the deadline: those workers never hang, so the bound has a little slack to
    // take an answer that came at the last moment.
    std::vector<std::optional<std::uint64_t>> free(drives.size()), total(drives.size());
    std::vector<std::string> points;
    std::vector<std::size_t> remote;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const auto& d = drives[i];
        if (d.type != kDriveNetwork && !d.mount.fs_type.starts_with("fuse")) {
            free[i] = linux_drives::free_space_here(d.mount.mount_point.c_str());
            total[i] = linux_drives::total_space_here(d.mount.mount_point.c_str());
        } else {
            points.push_back(d.mount.mount_point);
            remote.push_back(i);
        }
    }
    const auto asked = each_within<std::optional<std::uint64_t>>(
        {deadline + std::chrono::milliseconds(200), NoThread::RunHere}, points.size(),
        [points, deadline](std::size_t i) {
            return linux_drives::free_space(points[i], deadline, false);
        });
    for (std::size_t k = 0; k < remote.size(); ++k)
        free[remote[k]] = asked[k] ? *asked[k] : std::nullopt;

    const auto labels = udev_names("label");
    const auto uuids = udev_names("uuid");
    std::vector<DriveFacts> out;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const Mount& m = drives[i].mount;
        DriveFacts d;
        d.letter = from_utf8(m.mount_point);
        d.type = drives[i].type;
        d.file_system = from_utf8(m.fs_type);
        d.free_bytes = free[i];
        d.total_bytes = total[i];
        if (drives[i].type == kDriveNetwork) {
            d.share_name = from_utf8(m.source);
        } else if (m.source.starts_with("/dev/")) {
            std::error_code ec;
            const std::string node = fs::canonical(m.source, ec).string();
            if (!ec) {
                // The device is read at most once, and only for what udev does not say.
                std::optional<std::optional<linux_drives::Volume>> probed;
                auto volume = [&]() -> const std::optional<linux_drives::Volume>& {
                    if (!probed) probed = linux_drives::probe_volume(node);
                    return *probed;
                };
                if (m.fs_type == "fuseblk") {
                    // A FUSE driver (NTFS, exFAT) serves the device: name what is on it.
                    auto type = linux_drives::udev_property(
                        read_small_file("/run/udev/data/b" + m.device), "ID_FS_TYPE");
                    if (!type && volume()) type = volume()->type;
                    if (type) d.file_system = from_utf8(*type);
                }
                if (const auto u = uuids.find(node); u != uuids.end()) {
                    const auto l = labels.find(node);
                    d.volume_name = l == labels.end() ? Text() : from_utf8(l->second);
                    d.serial = linux_drives::serial_from_uuid(u->second);
                } else if (volume()) {
                    d.volume_name = from_utf8(volume()->label);
                    if (volume()->uuid) d.serial = linux_drives::serial_from_uuid(*volume()->uuid);
                }
            }
        } else {
            d.volume_name = Text();  // RAM disks have no label
        }
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace kadmar
