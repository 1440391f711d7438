#pragma once
// Drive lines: one per drive, built from whatever of the drive's facts could be read.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/modul.h"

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
};

// Free bytes in kilobytes, rounded to the nearest (halves up), grouped.
Text free_kilobytes(std::uint64_t bytes, TextView group_separator);

Text drive_line(const DriveFacts& drive, TextView group_separator);

// FUN_Disks: one line per drive, in the order given.
void FUN_Disks(Report& report, const std::vector<DriveFacts>& drives, TextView group_separator);

}  // namespace kadmar
