/*
 * Parses a whole facts text up front into a list of lines, then gives each line away at most once
 * as runs are matched to it. The constructor does all the parsing; take and take_line share the
 * joined mark they set on a line. unjoined reads that mark, so its answer is final only after the
 * last run has been looked up.
 */
#include "read/facts_join.h"

#include <utility>

namespace kadmar {

FactsJoin::FactsJoin(std::string_view file) {
    std::size_t number = 0;
    while (!file.empty()) {
        const auto end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const auto parsed = parse_facts_line(line);
        if (!parsed) {
            unreadable_.push_back(number);
            continue;
        }
        Line l;
        l.number = number;
        l.offset = parsed->offset;
        l.length = parsed->length;
        l.sha256 = parsed->sha256;
        l.facts = std::string(parsed->facts);
        l.time = parsed->time;
        lines_.push_back(std::move(l));
    }
}

std::optional<std::string> FactsJoin::take(std::uint64_t offset, std::string_view run) {
    auto taken = take_line(offset, run);
    if (!taken) return std::nullopt;
    return std::move(taken->facts);
}

std::optional<FactsJoin::Taken> FactsJoin::take_line(std::uint64_t offset, std::string_view run) {
    const std::string sha = sha256_hex(run);
    Line* first_with_hash = nullptr;
    for (Line& l : lines_) {
        if (l.joined || l.sha256 != sha || l.length != run.size()) continue;
        // A line without an offset never equals one, so it can be taken only through the fallback
        // below.
        if (l.offset == offset) {
            l.joined = true;
            return Taken{l.facts, l.time};
        }
        // Only remembered, since a later line may match exactly: with equal lines at 0 and 500, a
        // run at 500 takes the second.
        if (!first_with_hash) first_with_hash = &l;
    }
    if (!first_with_hash) return std::nullopt;
    first_with_hash->joined = true;
    return Taken{first_with_hash->facts, first_with_hash->time};
}

std::vector<std::size_t> FactsJoin::unjoined() const {
    std::vector<std::size_t> out;
    for (const Line& l : lines_)
        if (!l.joined) out.push_back(l.number);
    return out;
}

}  // namespace kadmar
