#pragma once
// The inventory as one page for people: the latest run of each machine, its flags, its history,
// sorted and filtered in the browser. Self-contained and safe by construction: the page's style
// and script are the only ones it runs (allowed by their hashes), the data is JSON inside it, and
// the script puts every value on the page as text.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inventory/history.h"
#include "inventory/reader.h"
#include "view/latest.h"
#include "view/page_network.h"

namespace kadmar {

// What the newest import into a store brought: it leads a page made from a store.
struct PageNews {
    // A run as the section names it: the page's number of the run and who made it.
    struct Run {
        std::size_t run = 0;
        std::optional<std::string> computer, computer_name, organization;
    };
    std::string imported_at;           // as the store keeps it (UTC)
    std::vector<std::string> sources;  // the files that import read
    std::size_t runs = 0;              // runs it stored
    std::vector<Run> new_machines;     // their first run
    std::vector<std::pair<Run, history::Change>> changes;
    std::vector<std::pair<Run, history::Flag>> flags;  // raised by its runs
    std::vector<std::pair<Run, history::Flag>> unseen;  // machines not seen lately: their last run
};

class Page {
  public:
    // Runs in the order read; `imports_since`: how many imports of its source a store holds
    // after the one that stored the run (a report file read directly is one import).
    void add(const InventoryRecord& run, std::size_t imports_since = 0);
    // The section that leads the page: given when the runs come from a store.
    void lead_with(PageNews news) { news_ = std::move(news); }
    // The whole page, UTF-8; its texts in Russian or English.
    std::string html(bool russian);

  private:
    struct Machine {
        std::string history;                         // JSON objects of its runs, comma-separated
        // The states each run showed, by run; on the row those of the latest run.
        std::map<std::size_t, std::vector<history::Flag>> states;
        // The events by kind and drive, the latest of each with its imports since.
        std::map<std::string, std::pair<history::Flag, std::size_t>> events;
        std::vector<std::string> software;  // the hashes of the last lists its runs held whole
    };
    // A run's whole software list, kept by its SHA-256 as the page holds it: the latest run of a
    // machine may name its list only by the hash (unchanged since it was last written whole).
    // Each machine holds its last few lists (a Windows list holds the user's own programs too, so
    // users of one machine write lists of their own), and the page keeps no others.
    struct SoftwareList {
        std::string text;  // [[name, version, publisher],…]
        std::size_t holders = 0;
    };
    void keep_software(Machine& m, std::string_view facts);
    history::Tracker tracker_;
    LatestRuns latest_;
    std::map<std::string, SoftwareList> software_;  // by SHA-256
    std::map<std::string, Machine> machines_;  // by machine_key
    std::size_t runs_ = 0, incomplete_ = 0, problems_ = 0;
    std::map<std::string, bool> organizations_;
    std::optional<PageNews> news_;
    NetworkSeen network_;  // the addresses the runs' scans named (--names)
};

// The word the page shows for `name` ("kinds.low_free": a flag's kind, "fields.os": a change's
// field), as its catalogue key (msgid); nullptr where the page has none. The digest says them
// with the same words.
const char16_t* page_word(std::string_view name);

// The page's script and style, as the page holds them.
const std::string& page_script();
const std::string& page_style();
// The JSON embedded in the page: "<", U+2028 and U+2029 escaped, so that no text ends the block.
std::string page_json_escaped(std::string_view json);

}  // namespace kadmar
