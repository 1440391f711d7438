#pragma once
// How drive roots become drive facts on Windows; apart from the reading so it can be tried with
// queries that hang.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "sysinfo/drives.h"

namespace kadmar::win32_drives {

// The drive line's type code of a GetDriveTypeW answer: one less, and 0 for both of the codes
// that name no usable drive (unknown, no root directory).
int type_code(unsigned win32_type);

// The roots ("C:\") of a GetLogicalDriveStringsW answer: NUL-separated, ending in two NULs.
std::vector<std::wstring> split_roots(const std::wstring& drive_strings);

// Hands a change to the facts of one drive; each is applied at once, under a lock.
using Update = std::function<void(const std::function<void(DriveFacts&)>&)>;

// The facts of every root, `read` run for all at once, one worker each; whatever a worker has
// not set by the deadline is absent. The letter comes from the root and is always there.
std::vector<DriveFacts> read_all_within(
    const std::vector<std::wstring>& roots,
    std::function<void(const std::wstring& root, const Update& update)> read,
    std::chrono::milliseconds deadline);

}  // namespace kadmar::win32_drives
