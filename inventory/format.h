#pragma once
// kadmar --read: the records of Informations.txt as JSON Lines or as CSV (RFC 4180), UTF-8.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "inventory/json.h"
#include "inventory/reader.h"
#include "inventory/workbook.h"

namespace kadmar {

enum class ReadFormat {
    Jsonl,      // one object per run, LF after each
    Csv,        // one row per run, CR LF after each
    DrivesCsv,  // one row per drive
    Html,       // one page for people, the latest run of each machine with its history
    Xlsx,       // a workbook: the runs, their drives, the hosts found
};

// "jsonl", "csv", "drives-csv", "html", "xlsx".
std::optional<ReadFormat> read_format(TextView name);

struct ReadOutput {
    ReadFormat format = ReadFormat::Jsonl;
    bool latest = false;   // one record per machine, its last run, with how many runs were read
    bool russian = false;  // the page's texts in Russian
    bool excel = false;    // CSV as Excel on a Russian Windows reads it (format_header)
    XlsxWriter xlsx;       // this OS's, where it has one
};

// A drive as the JSON of a record holds it: {"drive":...,"type":...,...,"serial":...}.
void json_drive(JsonWriter& out, const InventoryDrive& d);

// The first line of the output: the CSV column names; nothing for JSON Lines.
// With `excel` (--excel): a byte-order mark first, ";" between the cells, and no text cell that
// starts a formula.
std::string format_header(ReadFormat format, bool latest = false, bool excel = false);
// Appends the record's line or rows; with `runs_seen` (--latest) one field more.
void format_record(std::string& out, const InventoryRecord& record, ReadFormat format,
                   std::optional<std::size_t> runs_seen = std::nullopt, bool excel = false);

// What was read of one input.
struct InputSummary {
    std::size_t utf8_lines = 0, cp1251_lines = 0;  // lines beyond ASCII, by encoding
    bool read_failed = false;
};

struct ReadSummary {
    std::size_t records = 0, incomplete = 0;
    bool read_failed = false, write_failed = false;
    std::optional<Text> output_failed;  // why the output could not be made
    std::vector<InputSummary> sources;
};

// Fills `buffer` and gives how many bytes it holds, 0 at the end, nullopt when reading failed.
using ReadBytes = std::function<std::optional<std::size_t>(char* buffer, std::size_t size)>;
// False when the bytes could not be written.
using WriteBytes = std::function<bool(std::string_view bytes)>;

// Reads each input to its end, in turn, numbering the runs across them. JSON Lines and CSV
// records are written as soon as each run is complete; --latest and the page once all is read.
// Stops at the first failure to write; an input that fails to read ends there (its open run
// still written, cut short) and the next is read.
ReadSummary read_inventory(const std::vector<ReadBytes>& inputs, const WriteBytes& write,
                           const ReadOutput& output);
ReadSummary read_inventory(const ReadBytes& read, const WriteBytes& write, ReadFormat format);

// "kadmar: FILE: read 12 lines as UTF-8 and 40 as Windows-1251": said of an input that holds
// UTF-8 lines, nothing for a report as the programs write it.
std::optional<Text> encoding_note(const Text& name, const InputSummary& source);

// 0 every run complete, 1 some are not, 2 the input could not be read or the output written.
int read_exit_status(const ReadSummary& summary);

}  // namespace kadmar
