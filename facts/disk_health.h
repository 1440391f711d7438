#pragma once
// A disk's health as its own self-assessment tells it: an ATA disk's SMART RETURN STATUS (the
// registers of its answer, in the sense bytes of an ATA PASS-THROUGH through SCSI), an NVMe
// disk's SMART / health log (page 02h). Taking these needs root; the boot-time root step leaves
// each disk's verdict in run/kadmar/health/<disk> for the users' runs.
#include <string>
#include <string_view>

#include "facts/machine_facts.h"
#include "facts/sources.h"

namespace kadmar::facts {

inline constexpr std::string_view kHealthGood = "good";
inline constexpr std::string_view kHealthFailing = "failing";
inline constexpr std::string_view kNotSupported = "not supported";
// Root refused the device (a container's device rules): no user's run gets further.
inline constexpr std::string_view kRefused = "refused by the system";

// Linux, as root: "smart/<disk>/ata_sense" (the sense bytes of SMART RETURN STATUS),
// "smart/<disk>/nvme_log" (the 512 bytes of log page 02h); denied "not supported" where the
// disk takes neither.
inline constexpr std::string_view kSmart = "smart";

// The verdict of the answer's registers: "good", "failing", or not told (the answer is no ATA
// status, or its registers are neither signature).
TextFact ata_smart_health(std::string_view sense);
// The verdict of the log's critical-warning byte: "failing" when it tells spare space below its
// threshold, reliability degraded, the media read-only or the volatile backup failed; a
// temperature out of range alone is the moment's, not the disk's.
TextFact nvme_health(std::string_view log);
// The disk's health from the sources "smart/<disk>/...": why there is none when neither was
// taken.
TextFact smart_health(const Sources& sources, const std::string& disk);

// Linux: each disk's answer into `out`. Under the root "/" (as root) the disks are asked through
// their device files; under another root (a corpus folder) the files smart/<disk>/... there are
// read instead. A user who may not open the device is "needs root".
void fetch_smart(const std::string& root, const std::string& disk, Sources& out);

}  // namespace kadmar::facts
