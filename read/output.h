#pragma once
// Where --read's records go, whatever they were read from (a report file or a store): streamed
// as JSON Lines or CSV, or gathered for --latest, the page and the workbook and written once all
// are in.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "view/format.h"
#include "view/latest.h"
#include "view/news_lines.h"
#include "view/page.h"
#include "view/workbook.h"

namespace kadmar {

struct ReadOutput {
    ReadFormat format = ReadFormat::Jsonl;
    bool latest = false;   // one record per machine, its last run, with how many runs were read
    bool russian = false;  // the page's texts in Russian
    bool excel = false;    // CSV as Excel on a Russian Windows reads it (format_header)
    XlsxWriter xlsx;       // this OS's, where it has one
    // --digest: what the store's newest call of --into brought, as lines for a person (with
    // --format jsonl: JSON Lines), instead of the records; with --since, every import from then.
    enum class Digest { None, Lines, Jsonl } digest = Digest::None;
    std::optional<SinceTime> since;
};

// What was read of one input.
struct InputSummary {
    std::size_t utf8_lines = 0, cp1251_lines = 0;  // lines beyond ASCII, by encoding
    bool read_failed = false;
    bool utf16 = false;  // UTF-16 text: not read
};

struct ReadSummary {
    std::size_t records = 0, incomplete = 0;
    // Where the first run that is not complete is: its number, the line it starts at, and the
    // input it is in (nothing for a store).
    struct Place {
        std::size_t run = 0, line = 0;
        std::optional<std::size_t> input;
    };
    std::optional<Place> first_incomplete;
    bool read_failed = false, write_failed = false;
    std::optional<Text> output_failed;  // why the output could not be made
    std::vector<InputSummary> sources;
};

// 0 every run complete, 1 some are not, 2 the input could not be read or the output written.
int read_exit_status(const ReadSummary& summary);

// False when the bytes could not be written.
using WriteBytes = std::function<bool(std::string_view bytes)>;

class RecordOutput {
  public:
    RecordOutput(const WriteBytes& write, const ReadOutput& output, ReadSummary& summary);
    ~RecordOutput();
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;

    // Starts the output (the CSV header, the workbook); false when it cannot be, the reason in
    // the summary.
    bool start();
    // Runs in the order read, numbered from 1 across the inputs. Passed over once a write failed.
    // `imports_since`: of a stored run, the imports of its source after its own (the page's
    // events age by them).
    void add(const InventoryRecord& run, std::size_t imports_since = 0);
    // Writes the streamed records held back; called before input that may be slow to come.
    // False once a write failed.
    bool flush();
    // The page, the latest records or the workbook; nothing more for a streamed format.
    void finish();
    // The page only: what the last import of a store brought, leading the page.
    Page& page() { return page_; }

  private:
    const WriteBytes& write_;
    const ReadOutput& output_;
    ReadSummary& summary_;
    bool streamed_, xlsx_;
    std::string out_;  // streamed records wait here until a block is full or flush()
    LatestRuns latest_;
    Page page_;
    std::unique_ptr<XlsxFile> book_;
    std::optional<WorkbookBuilder> workbook_;
};

}  // namespace kadmar
