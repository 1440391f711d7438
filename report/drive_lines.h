#pragma once
// Drive lines: one per drive, built from whatever of the drive's facts could be read.
#include <vector>

#include "report/writer.h"
#include "sysinfo/drives.h"

namespace kadmar {

// Free bytes in kilobytes, rounded to the nearest (halves up), grouped as the locale groups
// whole numbers.
Text free_kilobytes(std::uint64_t bytes, TextView group_separator, const DigitGrouping& grouping);

Text drive_line(const DriveFacts& drive, TextView group_separator, const DigitGrouping& grouping);

// FUN_Disks: one line per drive, in the order given.
void FUN_Disks(Report& report, const std::vector<DriveFacts>& drives, TextView group_separator,
               const DigitGrouping& grouping);

}  // namespace kadmar
