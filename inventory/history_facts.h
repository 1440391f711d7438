#pragma once
// What a run's facts line (--facts) tells a machine's history: the items compared from one run
// to the next (disks, volumes, memory modules, monitors, adapters, the BIOS, the OS, the
// software) and the states flagged (a disk not healthy, a placeholder firmware UUID). Taken
// from the facts object as written; a list or value the run could not read is unknown, never
// empty.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inventory/history.h"

namespace kadmar::history {

struct FactsSeen {
    struct Disk {
        std::optional<std::string> name, serial, health;
        bool operator==(const Disk&) const = default;
    };
    std::optional<std::vector<Disk>> disks;
    std::optional<std::map<std::string, std::uint64_t>> volume_totals;  // mount -> bytes, known
    // Each module by its slot and size in bytes (a module moved or resized is another one).
    std::optional<std::multimap<std::string, std::string>> modules;
    std::optional<std::map<std::string, std::string>> monitors;  // serial -> maker and model
    std::optional<std::map<std::string, std::string>> adapters;  // name -> MAC
    std::optional<std::string> bios_version, os_edition, os_install_id, system_uuid;
    bool uuid_placeholder = false;  // the writer marked the firmware UUID a placeholder
    // What tells hardware apart, placeholders left out: the system's serial with its maker and
    // product, the board's serial, the lowest MAC of the wired adapters.
    std::optional<std::string> system_serial, board_serial, wired_mac;
    // name -> version; shared by the runs that carry it, as a list has thousands of programs.
    std::shared_ptr<const std::multimap<std::string, std::string>> software;
    std::optional<std::string> software_sha256;
};

// The facts object's text as written; nothing when it is no object (null: no facts line).
std::optional<FactsSeen> facts_seen(std::string_view facts);

// What the second run's facts changed, item by item, compared only where both runs read it:
// fields (`drive` names the item) "disk_added", "disk_removed" (by serial), "disk_replaced" (a
// disk of the same name with another serial), "volume_size" (a volume's total, bytes),
// "memory_module_added", "memory_module_removed" (by slot: size in bytes), "monitor_connected",
// "monitor_gone" (by serial), "adapter_changed" (the MAC of an adapter of that name),
// "bios_updated", "os_edition", "reinstalled" (a new installation id on the same machine),
// "software_installed", "software_removed", "software_upgraded" (name and version).
std::vector<Change> compare_facts(const FactsSeen& before, const FactsSeen& after);

// `run` with what it could not read taken from `known`; a software list written only as its
// hash is the known one when the hashes are the same.
void carry_known(FactsSeen& run, const FactsSeen& known);

// The states the facts show: "disk_unhealthy" (`drive` the disk's name, `after` its health),
// "placeholder_uuid" (`after` the UUID as read).
std::vector<Flag> facts_flags(const FactsSeen& run);

// Whether two runs' facts may be of one machine's hardware: no firmware UUID, system serial,
// board serial or lowest wired MAC that both read (placeholders left out) differs. Facts that
// name none of them cannot be told apart and count as the same.
bool same_hardware(const FactsSeen& a, const FactsSeen& b);

// Whether two runs' facts are surely of one machine's hardware: the same by same_hardware, and
// at least one of its values read by both and equal.
bool surely_same_hardware(const FactsSeen& a, const FactsSeen& b);

// A machine's latest facts, for the cloned-image rule.
struct Install {
    std::string machine;
    std::shared_ptr<const FactsSeen> facts;
};
// The machines whose installation id another machine of different hardware has at the same
// time (the caller gives each machine's latest facts of the same import or of the last
// Rules::clone_days days): a cloned image that confuses update and antivirus servers.
std::set<std::string> cloned(const std::vector<Install>& installs);
// The flag each of them gets (a state): `after` the shared installation id.
Flag cloned_flag(const std::string& install_id);

}  // namespace kadmar::history
