#pragma once
// kadmar --read: the records of Informations.txt as JSON Lines or as CSV (RFC 4180), UTF-8.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "inventory/reader.h"
#include "base/text.h"

namespace kadmar {

enum class ReadFormat {
    Jsonl,      // one object per run, LF after each
    Csv,        // one row per run, CR LF after each
    DrivesCsv,  // one row per drive
};

// "jsonl", "csv", "drives-csv".
std::optional<ReadFormat> read_format(TextView name);

// `s` as a JSON string, quotes and escapes included.
void append_json_string(std::string& out, std::string_view s);

// The first line of the output: the CSV column names; nothing for JSON Lines.
std::string format_header(ReadFormat format);
// Appends the record's line or rows.
void format_record(std::string& out, const InventoryRecord& record, ReadFormat format);

struct ReadSummary {
    std::size_t records = 0, incomplete = 0;
    bool read_failed = false, write_failed = false;
};

// Fills `buffer` and gives how many bytes it holds, 0 at the end, nullopt when reading failed.
using ReadBytes = std::function<std::optional<std::size_t>(char* buffer, std::size_t size)>;
// False when the bytes could not be written.
using WriteBytes = std::function<bool(std::string_view bytes)>;

// Reads until the end and writes each record as soon as it is complete. Stops at the first
// failure of either side; a run open when reading failed is still written, cut short.
ReadSummary read_inventory(const ReadBytes& read, const WriteBytes& write, ReadFormat format);

// 0 every run complete, 1 some are not, 2 the input could not be read or the output written.
int read_exit_status(const ReadSummary& summary);

}  // namespace kadmar
