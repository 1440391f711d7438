#pragma once
// --facts: what a run reads beyond the report, and the line it appends beside it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "facts/user.h"
#include "report/sources.h"

namespace kadmar {

struct FactsOptions {
    bool wanted = false;          // --facts
    bool software = false;        // --software: the installed packages too
    bool user = false;            // --user: the account running the program
    std::optional<Text> capture;  // --capture DIR: the raw sources and their facts
    bool unmasked = false;        // --capture-unmasked
    bool operator==(const FactsOptions&) const = default;
};

inline constexpr int kFactsFormat = 1;

// What a line holds besides the report's bytes, read before the report is locked.
struct FactsLineParts {
    std::string facts;                     // the facts as one JSON object
    std::optional<std::string> time;       // the run's local time with its UTC offset
    std::optional<std::string> computer;   // the platform's computer name
    std::optional<facts::UserFacts> user;  // only with --user
};

// One JSON line (LF-terminated): the format, where the report's bytes went, their length and
// SHA-256, the run's time, the computer, the user with --user, and the facts.
std::string facts_line(const FactsLineParts& parts, std::optional<std::uint64_t> offset,
                       std::string_view report_bytes);

// Reads this machine's facts now and gives them with the line's maker; with --capture writes
// the capture too, saying on `say` when it could not.
RunFacts gather_run_facts(const FactsOptions& options,
                          const std::function<void(const Text&)>& say = nullptr);

}  // namespace kadmar
