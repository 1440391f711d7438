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

// The facts of a drive in parts, each asked on its own, so that a part that hangs (the volume of
// a network drive whose server is gone) keeps none of the others from answering.
enum class DrivePart { Type, Volume, FreeSpace };
inline constexpr DrivePart kDriveParts[] = {DrivePart::Type, DrivePart::Volume,
                                            DrivePart::FreeSpace};

// A part of one root's facts: only the fields of that part are set.
using PartReader = std::function<DriveFacts(const std::wstring& root, DrivePart part)>;

// The facts of every root, every part of every root asked at once (base/bounded.h); a part that
// has not answered by the deadline is absent. The letter comes from the root and is always there.
std::vector<DriveFacts> read_all_within(const std::vector<std::wstring>& roots, PartReader read,
                                        std::chrono::milliseconds deadline);

}  // namespace kadmar::win32_drives
