#pragma once
// --facts: what a run reads beyond the report, and the line it appends beside it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/host.h"
#include "facts/machine_facts.h"
#include "facts/user.h"
#include "report/sources.h"

namespace kadmar {

struct FactsOptions {
    bool wanted = false;          // --facts
    bool software = false;        // --software: the installed packages too
    bool user = false;            // --user: the account running the program
    std::optional<Text> capture;  // --capture DIR: the raw sources and their facts
    bool unmasked = false;        // --capture-unmasked
    // Where this user's runs keep the hash of the software list each facts file was last given
    // whole; empty: every line holds the whole list.
    Text software_cache;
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
// the capture too, saying on `say` when it could not. With --software the line for
// `facts_path` holds the list's SHA-256, and the list itself only when this user did not write
// that very list to that file last (`facts_path` empty: always the list).
// The volumes come from `drives`, the run's own reading of them.
RunFacts gather_run_facts(const FactsOptions& options, const Text& facts_path,
                          const std::vector<DriveFacts>& drives,
                          const std::function<void(const Text&)>& say = nullptr);

// The facts as a run writes them for `facts_path`: the software list replaced by its hash when
// the cache says it was the last one written there. The cache's update, for after the write.
struct SoftwareCache {
    std::string facts;
    std::function<void()> update;
};
// `stamp`: the package databases' state the list was made from (facts::software_stamp), kept
// with its hash.
SoftwareCache facts_against_cache(facts::MachineFacts facts, const Text& cache_file,
                                  const Text& facts_path,
                                  const std::optional<std::string>& stamp = std::nullopt);
// The hash of the list last written to `facts_path` when it was made from the package databases
// in the state `stamp` names: the list is the same and need not be made again.
std::optional<std::string> unchanged_software(const Text& cache_file, const Text& facts_path,
                                              const std::optional<std::string>& stamp);

// The user's cache file of the software lists' hashes: XDG_CACHE_HOME or ~/.cache on Linux,
// LOCALAPPDATA on Windows; empty where there is none.
Text software_cache_file(Host& host);
// The options with this user's cache file (system_host()'s) set.
FactsOptions with_cache(FactsOptions options);

}  // namespace kadmar
