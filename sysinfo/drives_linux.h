#pragma once
// How mounts become drives on Linux; apart from the reading so it can be tried on fixtures.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadmar::linux_drives {

struct Mount {
    std::string device;  // "major:minor"
    std::string root;    // the part of the file system mounted here; "/" for all of it
    std::string mount_point;
    std::string options;  // per-mount options, "rw,..."
    std::string fs_type;
    std::string source;
};

// /proc/self/mountinfo; lines that do not parse are passed over.
std::vector<Mount> parse_mountinfo(std::string_view text);

struct DriveMount {
    Mount mount;
    int type = 0;  // the drive line's type code
};

// The mounts a user thinks of as drives: the root, block-device file systems mounted whole (once
// per device), network file systems, and RAM disks mounted read-write outside the system's own
// trees. Sorted by mount point. `block_type` gives the type code of a block device mount.
std::vector<DriveMount> select_drives(const std::vector<Mount>& mounts,
                                      const std::function<int(const Mount&)>& block_type);

// The 32-bit volume serial from a volume id: "ABCD-1234" (FAT, exFAT) is 0xABCD1234, 16 hex
// digits (NTFS) give their low 32 bits, a UUID its first 32 bits.
std::optional<std::int32_t> serial_from_uuid(std::string_view uuid);

// udev's names under /dev/disk/by-label escape bytes as \xHH.
std::string decode_udev_name(std::string_view name);

// A property of udev's record of a device (/run/udev/data/b8:1, lines "E:ID_FS_TYPE=ntfs").
std::optional<std::string> udev_property(std::string_view record, std::string_view key);

// What a volume says of itself, read from the device as blkid reads it.
struct Volume {
    std::optional<std::string> type;  // "ntfs", "exfat", "ext4"
    std::string label;                // empty for a volume without one
    std::optional<std::string> uuid;
    bool operator==(const Volume&) const = default;
};
// Absent when the device cannot be opened (no permission) or holds no file system it knows.
std::optional<Volume> probe_volume(const std::string& device_node);

// The space free to the caller on the file system mounted at `path`, asked here.
std::optional<std::uint64_t> free_space_here(const char* path);
// The size of the file system mounted at `path`, asked here.
std::optional<std::uint64_t> total_space_here(const char* path);

// The space free to the caller on the file system mounted at `point`, asked in a child process
// that is left behind if it has not answered within `deadline`: a dead FUSE or network mount can
// hold the asking thread in the kernel for good, and such a thread keeps its process from ever
// exiting. Without a process to be had it is asked here when `ask_here` (a file system the kernel
// answers for itself), else it is unknown.
std::optional<std::uint64_t> free_space(const std::string& point,
                                        std::chrono::milliseconds deadline, bool ask_here);

}  // namespace kadmar::linux_drives
