#pragma once
// When a run was last seen, for the page's and the workbook's "last seen": the facts line's time
// (the run's own clock), else its --stamp line, else the store's import time; said which, since
// an import time may be days after the run.
#include <optional>
#include <string>

#include "inventory/reader.h"

namespace kadmar {

struct LastSeen {
    enum class From { Facts, Stamp, Import };
    std::string at;  // ISO 8601 as written (the import's in UTC)
    From from = From::Facts;
};

inline std::optional<LastSeen> last_seen(const InventoryRecord& r) {
    if (r.facts_time) return LastSeen{*r.facts_time, LastSeen::From::Facts};
    if (r.stamped_at) return LastSeen{*r.stamped_at, LastSeen::From::Stamp};
    if (r.imported_at) return LastSeen{*r.imported_at, LastSeen::From::Import};
    return std::nullopt;
}

inline const char* last_seen_from_name(LastSeen::From f) {
    switch (f) {
        case LastSeen::From::Facts:
            return "facts";
        case LastSeen::From::Stamp:
            return "stamp";
        case LastSeen::From::Import:
            return "import";
    }
    return "";
}

}  // namespace kadmar
