/*
 * Builds one tab-separated line per drive from the facts that could be read and hands each line to
 * the report. A missing fact drops its whole field, label and tab included, except that the unit
 * and name labels are written regardless.
 */
#include "report/drive_lines.h"

#include "base/report_labels.h"

namespace kadmar {

Text free_kilobytes(std::uint64_t bytes, TextView group_separator, const DigitGrouping& grouping) {
    // Rounding on the remainder avoids adding 512 to bytes, which could overflow near the top of
    // the range: 1535 bytes give 1, 1536 give 2.
    const std::uint64_t kb = bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0);
    return grouped(kb, group_separator, grouping);
}

Text drive_line(const DriveFacts& d, TextView group_separator, const DigitGrouping& grouping) {
    Text line;
    if (d.letter) line.append(label::kDriveLetter).append(*d.letter).append(u"\t");
    if (d.type) line.append(label::kDriveType).append(decimal(*d.type)).append(u"\t");
    if (d.file_system) line.append(label::kDriveFs).append(*d.file_system).append(u"\t");
    if (d.free_bytes)
        line.append(label::kDriveFree)
            .append(free_kilobytes(*d.free_bytes, group_separator, grouping));
    line.append(label::kDriveKb);
    // An unreadable type takes the network branch, as the share-name test falls through to it.
    const auto& name = (!d.type || *d.type == kDriveNetwork) ? d.share_name : d.volume_name;
    line.append(label::kDriveName).append(name.value_or(Text())).append(u"\t");
    if (d.serial)
        line.append(label::kDriveSerial).append(decimal(static_cast<std::int64_t>(*d.serial)));
    return line;
}

void FUN_Disks(Report& report, const std::vector<DriveFacts>& drives, TextView group_separator,
               const DigitGrouping& grouping) {
    for (const auto& d : drives) report.write(drive_line(d, group_separator, grouping));
}

}  // namespace kadmar
