#pragma once
// One line of the facts file beside a report: the offset, length and SHA-256 of the run's bytes
// it belongs to, and its facts object as written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/report_files.h"

namespace kadmar {

struct FactsLine {
    std::optional<std::uint64_t> offset;  // where the run's bytes were appended, when told
    std::uint64_t length = 0;
    std::string sha256;      // lowercase hex
    std::string_view facts;  // the raw JSON object, within the line
    std::optional<std::string> time;  // the run's time as the line tells it (ISO 8601)
};

// The problem of a run that a facts file was read for and no line of it joined.
inline constexpr char kNoFactsLine[] = "no line of the facts file belongs to this run";

// The line (without its LF); nothing when it is no facts line of this format.
std::optional<FactsLine> parse_facts_line(std::string_view line);

// The lowercase hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

}  // namespace kadmar
