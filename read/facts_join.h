#pragma once
// The facts file beside a report (Informations.facts.jsonl) joined to the report's runs: each
// line names the offset, length and SHA-256 of the run it belongs to. The run at that offset
// with that hash takes it; else (a report rotated or copied) the first line with that hash not
// joined yet: two byte-identical runs take two lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/facts_line.h"

namespace kadmar {

class FactsJoin {
  public:
    explicit FactsJoin(std::string_view file);

    // The facts object of the run whose bytes are `run`, found at `offset` in its report;
    // nothing when no line is left for it.
    std::optional<std::string> take(std::uint64_t offset, std::string_view run);
    // The same with the line's time.
    struct Taken {
        std::string facts;
        std::optional<std::string> time;
    };
    std::optional<Taken> take_line(std::uint64_t offset, std::string_view run);
    // The numbers (from 1) of the lines that joined no run, and of those that are no facts line.
    std::vector<std::size_t> unjoined() const;
    const std::vector<std::size_t>& unreadable() const { return unreadable_; }

  private:
    struct Line {
        std::size_t number = 0;
        std::optional<std::uint64_t> offset;
        std::uint64_t length = 0;
        std::string sha256;  // lowercase hex
        std::string facts;   // the raw JSON object
        std::optional<std::string> time;
        bool joined = false;
    };
    std::vector<Line> lines_;
    std::vector<std::size_t> unreadable_;
};

}  // namespace kadmar
