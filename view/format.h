#pragma once
// The records of Informations.txt as JSON Lines or as CSV (RFC 4180), UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "inventory/json.h"
#include "inventory/reader.h"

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

// A drive as the JSON of a record holds it: {"drive":...,"type":...,...,"serial":...}.
void json_drive(JsonWriter& out, const InventoryDrive& d);

// The first line of the output: the CSV column names; nothing for JSON Lines.
// With `excel` (--excel): a byte-order mark first, ";" between the cells, and no text cell that
// starts a formula.
std::string format_header(ReadFormat format, bool latest = false, bool excel = false);
// Appends the record's line or rows; with `runs_seen` (--latest) one field more.
void format_record(std::string& out, const InventoryRecord& record, ReadFormat format,
                   std::optional<std::size_t> runs_seen = std::nullopt, bool excel = false);

}  // namespace kadmar
