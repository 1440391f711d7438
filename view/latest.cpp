/*
 * Reduces a stream of runs to one record per machine, with the number of runs seen. add() finds
 * the machine's slot through index_, which maps its key to a position in machines_, so take()
 * returns machines in the order they first appeared. take() moves the records out and empties both
 * containers together, as the positions would otherwise point at nothing.
 */
#include "view/latest.h"

#include "inventory/history.h"

namespace kadmar {
namespace {

// Needs exactly n digits; a sign, a space or the end of the text gives nullopt.
std::optional<int> number(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

std::optional<std::int64_t> stamp_seconds(std::string_view s) {
    if (s.size() != 25 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':' || (s[19] != '+' && s[19] != '-') || s[22] != ':')
        return std::nullopt;
    const auto y = number(s, 0, 4), mo = number(s, 5, 2), d = number(s, 8, 2);
    const auto h = number(s, 11, 2), mi = number(s, 14, 2), se = number(s, 17, 2);
    const auto oh = number(s, 20, 2), om = number(s, 23, 2);
    if (!y || !mo || !d || !h || !mi || !se || !oh || !om || *mo < 1 || *mo > 12 || *d < 1 ||
        *d > 31 || *h > 23 || *mi > 59 || *se > 60 || *om > 59)
        return std::nullopt;
    const std::int64_t offset = (*oh * 60 + *om) * 60 * (s[19] == '-' ? -1 : 1);
    // Subtracting the offset puts stamps from different zones on one scale: 12:00:00+03:00 is
    // 43200 - 10800 = 32400 seconds into the UTC day.
    return days_from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d)) * 86400 +
           *h * 3600 + *mi * 60 + *se - offset;
}

// A run without a machine gets its own key, run 7 giving "\n7", so unnamed runs are not merged.
std::string machine_key(const InventoryRecord& run) {
    const auto machine = history::machine_of(run);
    // "\n" begins no machine's name.
    return machine ? *machine : "\n" + std::to_string(run.run);
}

void LatestRuns::add(const InventoryRecord& run) {
    const std::string key = machine_key(run);
    const auto [it, added] = index_.try_emplace(key, machines_.size());
    if (added) machines_.emplace_back();
    Machine& m = machines_[it->second];
    m.key = key;
    // One record kept: the newest stamped while every run has a stamp, else the last read.
    const auto at = run.stamped_at ? stamp_seconds(*run.stamped_at) : std::nullopt;
    if (!at) m.all_stamped = false;
    // Stamps 10, 30, 20 keep 30, and equal stamps keep the later read. One unstamped run switches
    // its machine to last read for good; the test order also ensures at holds a value when
    // dereferenced.
    if (!m.all_stamped || m.runs == 0 || *at >= m.newest_at) {
        m.latest = run;
        if (at) m.newest_at = *at;
    }
    ++m.runs;
}

std::vector<LatestRun> LatestRuns::take() {
    std::vector<LatestRun> out;
    out.reserve(machines_.size());
    for (auto& m : machines_) out.push_back({std::move(m.latest), m.runs, m.key});
    machines_.clear();
    index_.clear();
    return out;
}

}  // namespace kadmar
