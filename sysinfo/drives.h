#pragma once
// The drives of this machine, in a stable order.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"

namespace kadmar {

// Type codes as the drive line shows them.
enum DriveType : int {
    kDriveUnknown = 0,
    kDriveRemovable = 1,
    kDriveFixed = 2,
    kDriveNetwork = 3,
    kDriveCdRom = 4,
    kDriveRamDisk = 5,
};

// One drive; a fact that could not be read is absent and drops its piece of the line.
struct DriveFacts {
    std::optional<Text> letter;  // a drive letter, or the mount point where there are no letters
    std::optional<int> type;
    std::optional<Text> file_system;
    std::optional<std::uint64_t> free_bytes;  // free to the caller
    std::optional<Text> share_name;           // network drives
    std::optional<Text> volume_name;          // the label; empty for an unlabeled volume
    std::optional<std::int32_t> serial;
    // The volume's size, for the facts; not on the drive line. Last, and initialized here, so
    // the drives written out member by member need not name it.
    std::optional<std::uint64_t> total_bytes = std::nullopt;
};

// A drive whose queries do not answer within `deadline` (a stale network mount) still gets its
// entry; what did not answer is absent.
std::vector<DriveFacts> read_drives(std::chrono::milliseconds deadline = std::chrono::seconds(3));

}  // namespace kadmar
