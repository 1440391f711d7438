#pragma once
// Every statement the store runs, for both engines: the same tables, columns and statements,
// with the few words where the engines differ chosen here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/run_columns.h"

namespace kadmar::schema {

// The version this program writes. A store of a newer one is refused; an older one is brought
// up to this by the steps of migrations().
inline constexpr int kVersion = 7;

// The statements that create the store at kVersion, in order.
std::vector<std::string> create(Engine engine);
// migrations()[v - 1] brings a store from version v to v + 1.
std::vector<std::vector<std::string>> migrations(Engine engine);

// The objects create() makes, each by its kind ("table", "index", "view"), its name and the
// statement that made it.
struct Object {
    std::string kind, name, sql;
};
// Those of a store of `version` (the tables a later version added left out).
std::vector<Object> own_objects(Engine engine, std::int64_t version = kVersion);
// Whether `sql` is how an SQLite store of this version made by an earlier build holds the
// object `name`.
bool earlier_form(std::string_view name, std::string_view sql);
// -> kind, name, sql (PostgreSQL: NULL) of the store's objects of those names, and each
// trigger ("trigger"), rewrite rule ("rule") or column default ("default") a store may hide
// statements of its own in.
std::string found_objects(Engine engine);

// Gives one row with 1 when the store has its tables, else 0.
std::string has_tables(Engine engine);
extern const char* const kVersionRead;   // -> version
extern const char* const kVersionWrite;  // version

// The run's columns, in the order of kRunInsert's values.
extern const std::vector<std::string_view> kRunColumns;
// The columns a machine's earlier run is read back with, for comparing (kPastRuns).
extern const std::vector<std::string_view> kPastColumns;

extern const char* const kSourceByPath;   // path -> id, device, inode, offset_bytes, next_line,
                                          //         runs_read, head_hash, tail_hash, imports
extern const char* const kSourceNextId;   // -> id
extern const char* const kSourceInsert;   // id, path
extern const char* const kSourceUpdate;   // device, inode, offset, next_line, runs_read,
                                          // head_hash, tail_hash, imports, at, id
extern const char* const kRunNextId;      // -> id
extern const char* const kImportNextId;   // -> id
extern const char* const kImportInsert;   // id, source, seq, at, stored, skipped, reread
extern const char* const kImportFinish;   // seq, stored, skipped, id
extern const char* const kStoredRunKeys;  // source -> run_hash, hash_ordinal
extern const char* const kSameHashCount;  // source, run_hash -> count
// Renew the statistics the look-ups are planned by.
extern const char* const kAnalyze[2];
// source, n run hashes -> run_hash, count, for those the source has
std::string same_hash_counts(std::size_t n);
extern const std::string kPastRuns;        // machine -> kRunColumns, newest first, two
extern const std::string kPastDrives;      // run id -> drive_columns()
extern const char* const kMachineUpsert;   // machine, last_run, source, import_seq
extern const char* const kMachinesUnseen;  // source, import_seq -> machine, last_run
extern const char* const kImportsSince;    // -> import id, the source's imports after it

// Reading the store back (--read DB), a page of runs at a time: by source, then in the order
// imported (the file's own, as each import reads on where the last stopped), the order the
// changes were computed in. Both walk an index.
extern const char* const kSourceIds;  // -> id, in order
inline constexpr std::size_t kStoredRunsPage = 500;
// source id, id of the last run read (0 at first) -> kRunColumns
std::string stored_runs_after();
// n run ids -> run_id, then the table's columns but run_id and pos, by run and place.
std::string drives_of(std::size_t n);
std::string hosts_of(std::size_t n);
std::string fonts_of(std::size_t n);
// What the newest import that stored runs brought: its time, and the imports of that call.
extern const char* const kNewestImportAt;  // -> imported_at
extern const char* const kImportsAt;       // imported_at -> id, path, runs_stored
// Each from the first import of that call on: the run, who it is, and what it says.
extern const char* const
    kNewMachines;  // import id -> run id, computer, computer_name, organization
extern const char* const kChangesSince;  // import id -> ... , field, drive, old_value, new_value
// import id -> ... , kind, drive, detail (and old_value, new_value from version 4 on)
std::string flags_since(bool values);
// The digest's span: the newest call of --into whether it stored runs or not, or every import
// from a time on; then the imports that stored runs from its first on.
extern const char* const kNewestCallAt;      // -> imported_at
extern const char* const kFirstImportAt;     // imported_at -> the first id of that call
extern const char* const kFirstImportFrom;   // a time -> the first id from it on
extern const char* const kImportsFrom;       // import id -> id, path, runs_stored

// The facts lines beside a report: where reading its facts file stopped, and each run's facts
// object as its line gave it.
extern const char* const kFactsFileAt;      // source -> offset_bytes
extern const char* const kFactsFileInsert;  // source, offset
extern const char* const kFactsFileUpdate;  // offset, source
extern const char* const kRunAt;            // source, offset, end -> id
extern const char* const kRunHasFacts;      // run id -> 1 when it has its facts
// name, netbios, workgroup, mac, maker, run id, address: a scan host's names from its facts line
extern const char* const kHostNamesUpdate;
extern const char* const kRunMachine;        // run id -> machine
extern const char* const kAdaptersWithMac;   // mac -> how many stored adapters have it
extern const char* const kPastFacts;        // run id -> facts, software_from_run
// install id, since -> machine, its latest run with facts, for the machines with that id since
extern const char* const kLatestFactsOfInstall;
extern const char* const kRunHasFlag;  // run id, kind -> count
// source, length -> id, offset of each run of that length without its facts, in the file's order
extern const char* const kRunsOfLengthWithoutFacts;
// n run ids -> run_id, facts
std::string facts_of(std::size_t n);

// Multi-row inserts: a table and its columns; the statement for n rows is made by insert().
struct Table {
    std::string_view name;
    std::vector<std::string_view> columns;
};
extern const Table kRuns, kDrives, kHosts, kFonts, kChanges, kFlags;
std::string insert(const Table& table, std::size_t rows);

}  // namespace kadmar::schema
