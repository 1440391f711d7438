#pragma once
// The last run of each machine: by the time its runs were stamped where every run of that
// machine carries a stamp, else the last one read (the files in the order given, each in its
// own order).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/civil_date.h"
#include "inventory/reader.h"

namespace kadmar {

// Seconds since 1970 in UTC of "2026-12-25T10:17:03+03:00"; nothing for another text.
std::optional<std::int64_t> stamp_seconds(std::string_view iso8601);

// The machine a run belongs to (history::machine_of); a run that names none stands for a machine
// of its own.
std::string machine_key(const InventoryRecord& run);

struct LatestRun {
    InventoryRecord record;
    std::size_t runs_seen = 0;  // runs of the machine read
    std::string machine;        // machine_key
};

class LatestRuns {
  public:
    // Runs in the order read. A run that names no machine stands for a machine of its own.
    void add(const InventoryRecord& run);
    // One per machine, in the order each machine was first read.
    std::vector<LatestRun> take();

  private:
    struct Machine {
        InventoryRecord latest;
        std::int64_t newest_at = 0;  // while every run is stamped: the latest's time
        bool all_stamped = true;
        std::size_t runs = 0;
        std::string key;
    };
    std::map<std::string, std::size_t> index_;
    std::vector<Machine> machines_;
};

}  // namespace kadmar
