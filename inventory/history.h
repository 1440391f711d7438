#pragma once
// A machine's history across the runs of the inventory: who a run belongs to, what changed
// from one run of a machine to its next, and what needs a look. Pure functions over records;
// the store computes its `changes` and `flags` with them at import, and a page reading a report
// file directly does the same. Every rule and threshold is here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/reader.h"

namespace kadmar::history {

struct Rules {
    // A fixed drive with less free space than this is flagged (the report has no drive sizes,
    // so a share of the size cannot be had).
    std::uint64_t low_free_kb = 5ull * 1024 * 1024;
    // A machine absent from this many consecutive imports of its source is flagged.
    std::size_t unseen_imports = 30;
    // An event's flag leaves the machine's row after this many imports of its source since the
    // one that raised it (it stays in the machine's history).
    std::size_t event_imports = 30;
};
inline constexpr Rules kRules{};

// The drive type code of a fixed disk, as the report writes it; only those can run out of
// space in a way an administrator acts on (a CD always shows 0 free).
inline constexpr std::int64_t kFixedDrive = 2;

// The machine a run belongs to: its " Имя компьютера" value, else the environment's computer
// line, blanks trimmed and case-folded (Latin and Cyrillic letters). Absent when the run has
// neither (or only "(Not Known)").
std::optional<std::string> machine_of(const InventoryRecord& run);
std::string fold_case(std::string_view utf8);

// One difference between a machine's run and what its earlier runs told of it. Fields: those the field table
// (inventory/fields.h) marks compared, in the order it numbers them ("physical_total_kb",
// "virtual_total_kb", "processor", "os", "screen" as "1920x1080", "local_ip"), and per drive
// (`drive` names its letter or mount point) "drive_added", "drive_gone", "drive_fs", "drive_label".
// An absent value is nullopt. The available memory figures and free space change with every run and
// are not compared. Only known values are compared: a value the run could not read (nullopt) is
// no change, and the next run is compared with the last value that was read; a drive that
// appears in or disappears from the list is (a run cut short before its drives is taken to have
// read none).
struct Change {
    std::string field;
    std::optional<std::string> drive;
    std::optional<std::string> before, after;
    bool operator==(const Change&) const = default;
};
// In the order above, drives in the order of `after` then the gone ones in the order of
// `before`.
std::vector<Change> compare(const InventoryRecord& before, const InventoryRecord& after);

// Kinds of flag, as stored. A state holds while the machine's latest run shows it and clears
// when it does not; an event says when it happened and leaves the row after
// Rules::event_imports imports of its source.
inline constexpr std::string_view kLowFree = "low_free";  // state, drive set
inline constexpr std::string_view kMemoryDecreased = "memory_decreased";  // event
inline constexpr std::string_view kDriveGone = "drive_gone";  // event, drive set
inline constexpr std::string_view kOsChanged = "os_changed";  // event
inline constexpr std::string_view kSharedName = "shared_name";  // event: two machines, one name
inline constexpr std::string_view kNotSeen = "not_seen";      // state, of the machine's last run
inline constexpr std::string_view kIncomplete = "incomplete";  // state
// state: a MAC that answered a run's scan on a directly connected network and is no inventoried
// machine's adapter's (the store raises it from the run's facts line, --names)
inline constexpr std::string_view kUnknownDevice = "unknown_device";

enum class Lasting { State, Event };
Lasting lasting_of(std::string_view kind);
// As the store's `flags.lasting` holds it: "state" or "event".
std::string_view lasting_name(Lasting lasting);

// Whether a flag is on its machine's row now: a state raised by the machine's latest run; an
// event raised fewer than Rules::event_imports imports of its source ago (`imports_since`: the
// source's imports after the one that raised it).
bool on_row(Lasting lasting, bool of_latest_run, std::size_t imports_since,
            const Rules& rules = kRules);

struct Flag {
    std::string kind;
    std::optional<std::string> drive;
    std::string detail;  // for a person: the figures or values behind the flag
    bool operator==(const Flag&) const = default;
};

// The flags a run raises, given the machine's previous run and the one before it (nullptr
// where there is none). A state is raised by every run that shows it (a drive low on space, a
// run not complete), an event by the run where it happened. Two machines share a name when the run's identifying facts
// (processor, physical memory, fixed drives' serials) differ from the previous run's but are
// those of the run before it, which differed from the previous too: their facts alternate.
std::vector<Flag> flags(const InventoryRecord& run, const InventoryRecord* previous,
                        const InventoryRecord* before_previous, const Rules& rules = kRules);

// A machine last seen in import `last_seen` is flagged once, at import `now`, when it has
// missed exactly `rules.unseen_imports` imports since (imports numbered from 1 per source):
// unseen_since(now) gives that import, nothing when no machine is flagged at `now`.
std::optional<std::size_t> unseen_since(std::size_t now, const Rules& rules = kRules);
bool newly_unseen(std::size_t last_seen, std::size_t now, const Rules& rules = kRules);
// The flag such a machine's last run gets.
Flag unseen_flag(const Rules& rules = kRules);

// Follows runs in the order they were written and gives each run's machine, the id of the
// machine's previous run, the changes from it and the flags. Ids are the caller's (a store's
// row id, a page's run number). `earlier` gives the machine's last two runs known from before
// this tracker (newest first; none is fine); it is asked once per machine.
class Tracker {
  public:
    struct Past {
        std::int64_t id;
        InventoryRecord run;
    };
    using Earlier = std::function<std::vector<Past>(const std::string& machine)>;
    explicit Tracker(Earlier earlier = {}, Rules rules = kRules);

    struct Step {
        std::optional<std::string> machine;
        std::optional<std::int64_t> previous;
        std::vector<Change> changes;
        std::vector<Flag> flags;
    };
    Step next(std::int64_t id, const InventoryRecord& run);
    // The same, taking what it keeps of `run` (its system facts and drives) from it.
    Step next(std::int64_t id, InventoryRecord&& run);

  private:
    Earlier earlier_;
    Rules rules_;
    std::map<std::string, std::vector<Past>> last_;  // per machine, newest first, at most two
};

}  // namespace kadmar::history
