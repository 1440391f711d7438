#pragma once
// A run's facts, each written once: where the JSON record holds it, its column in the store, its
// column in the CSV and the workbook, whether a machine's runs are compared on it. The JSON
// writer, both CSV forms, the workbook, the store's table, its insert and its row reader are
// made from these two tables; a new fact is a member of the record, one line here, and the
// reader's line for it. The table's order is the JSON record's, and the store's columns follow
// it; the CSV's columns and a run's changes are numbered, so that a new fact goes at the end of
// a CSV row, where no reader of the old columns is disturbed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "inventory/reader.h"

namespace kadmar::fields {

// The objects of the JSON record; Separators and Memory are inside System.
enum class Object { Record, Organization, System, Separators, Memory };

using Days = std::array<std::optional<std::string>, 7>;
using List = std::optional<std::vector<std::string>>;  // absent: the run had no such section

// Where a fact is in a record; its type says how every form holds it: a number always known
// (the run's, its line), a text or a figure that may be unknown, a truth, the screen, the day
// names, texts (the problems), a list that may be absent (hosts, fonts; its items are a table of
// their own in the store), the drives (the drive table below).
using Place = std::variant<std::size_t*, std::optional<std::string>*, std::optional<std::uint64_t>*,
                           bool*, std::optional<InventoryScreen>*, Days*, std::vector<std::string>*,
                           List*, std::vector<InventoryDrive>*>;

struct Field {
    std::string_view name;  // CSV and sheet header, the store's column, a change's field
    Object object;          // the JSON object it is in, under `key`
    std::string_view key;
    unsigned csv = 0;        // its column in the CSV of runs and the sheet of machines, from 1
    bool names_run = false;  // repeated on the rows of a run's drives and hosts
    unsigned compared = 0;   // its place among a run's changes from the machine's previous
                             // run, from 1; 0: not compared
    std::string_view column = {};  // the store's column when not `name`; a screen takes two, _width
                                   // and _height; the drives none (a table of their own)
    Place (*place)(InventoryRecord&);
};

using enum Object;
// clang-format off
inline constexpr Field kRun[] = {
    {.name = "run", .object = Record, .key = "run", .csv = 1, .names_run = true, .column = "run_no", .place = [](InventoryRecord& r) -> Place { return &r.run; }},
    {.name = "line", .object = Record, .key = "line", .place = [](InventoryRecord& r) -> Place { return &r.line; }},
    {.name = "organization", .object = Organization, .key = "name", .csv = 2, .names_run = true, .place = [](InventoryRecord& r) -> Place { return &r.organization.name; }},
    {.name = "inn", .object = Organization, .key = "inn", .csv = 3, .place = [](InventoryRecord& r) -> Place { return &r.organization.inn; }},
    {.name = "kpp", .object = Organization, .key = "kpp", .csv = 4, .place = [](InventoryRecord& r) -> Place { return &r.organization.kpp; }},
    {.name = "tel", .object = Organization, .key = "tel", .csv = 5, .place = [](InventoryRecord& r) -> Place { return &r.organization.tel; }},
    {.name = "address", .object = Organization, .key = "address", .csv = 6, .place = [](InventoryRecord& r) -> Place { return &r.organization.address; }},
    {.name = "stamped_at", .object = Record, .key = "stamped_at", .csv = 19, .place = [](InventoryRecord& r) -> Place { return &r.stamped_at; }},
    {.name = "drives", .object = Record, .key = "drives", .csv = 16, .place = [](InventoryRecord& r) -> Place { return &r.drives; }},
    {.name = "computer", .object = System, .key = "computer", .csv = 7, .names_run = true, .place = [](InventoryRecord& r) -> Place { return &r.system.computer; }},
    {.name = "date_separator", .object = Separators, .key = "date", .place = [](InventoryRecord& r) -> Place { return &r.system.date_separator; }},
    {.name = "time_separator", .object = Separators, .key = "time", .place = [](InventoryRecord& r) -> Place { return &r.system.time_separator; }},
    {.name = "decimal_separator", .object = Separators, .key = "decimal", .place = [](InventoryRecord& r) -> Place { return &r.system.decimal_separator; }},
    {.name = "computer_name", .object = System, .key = "computer_name", .csv = 8, .names_run = true, .place = [](InventoryRecord& r) -> Place { return &r.system.computer_name; }},
    {.name = "windows_dir", .object = System, .key = "windows_dir", .place = [](InventoryRecord& r) -> Place { return &r.system.windows_dir; }},
    {.name = "language", .object = System, .key = "language", .place = [](InventoryRecord& r) -> Place { return &r.system.language; }},
    {.name = "country", .object = System, .key = "country", .place = [](InventoryRecord& r) -> Place { return &r.system.country; }},
    {.name = "currency", .object = System, .key = "currency", .place = [](InventoryRecord& r) -> Place { return &r.system.currency; }},
    {.name = "long_date", .object = System, .key = "long_date", .place = [](InventoryRecord& r) -> Place { return &r.system.long_date; }},
    {.name = "day_names", .object = System, .key = "day_names", .place = [](InventoryRecord& r) -> Place { return &r.system.day_names; }},
    {.name = "short_day_names", .object = System, .key = "short_day_names", .place = [](InventoryRecord& r) -> Place { return &r.system.short_day_names; }},
    {.name = "screen", .object = System, .key = "screen", .compared = 5, .place = [](InventoryRecord& r) -> Place { return &r.system.screen; }},
    {.name = "os", .object = System, .key = "os", .csv = 9, .compared = 4, .place = [](InventoryRecord& r) -> Place { return &r.system.os; }},
    {.name = "processor", .object = System, .key = "processor", .csv = 10, .compared = 3, .place = [](InventoryRecord& r) -> Place { return &r.system.processor; }},
    {.name = "physical_total_kb", .object = Memory, .key = "physical_total", .csv = 11, .compared = 1, .place = [](InventoryRecord& r) -> Place { return &r.system.physical_total_kb; }},
    {.name = "physical_available_kb", .object = Memory, .key = "physical_available", .csv = 12, .place = [](InventoryRecord& r) -> Place { return &r.system.physical_available_kb; }},
    {.name = "virtual_total_kb", .object = Memory, .key = "virtual_total", .csv = 13, .compared = 2, .place = [](InventoryRecord& r) -> Place { return &r.system.virtual_total_kb; }},
    {.name = "virtual_available_kb", .object = Memory, .key = "virtual_available", .csv = 14, .place = [](InventoryRecord& r) -> Place { return &r.system.virtual_available_kb; }},
    {.name = "local_ip", .object = System, .key = "local_ip", .csv = 15, .compared = 6, .place = [](InventoryRecord& r) -> Place { return &r.system.local_ip; }},
#ifdef KADMAR_SCRATCH_FIELD
    // A fact more for the test that finds it in every form; a copy of one the reader fills.
    {.name = "scratch", .object = System, .key = "scratch", .csv = 20, .place = [](InventoryRecord& r) -> Place { return &r.system.physical_available_kb; }},
#endif
    {.name = "hosts", .object = Record, .key = "hosts", .csv = 17, .column = "hosts_scanned", .place = [](InventoryRecord& r) -> Place { return &r.hosts; }},
    {.name = "fonts", .object = Record, .key = "fonts", .column = "fonts_listed", .place = [](InventoryRecord& r) -> Place { return &r.fonts; }},
    {.name = "complete", .object = Record, .key = "complete", .csv = 18, .place = [](InventoryRecord& r) -> Place { return &r.complete; }},
    {.name = "problems", .object = Record, .key = "problems", .place = [](InventoryRecord& r) -> Place { return &r.problems; }},
};
// clang-format on

// Where a drive's fact is in its drive.
using DrivePlace = std::variant<std::optional<std::string>*, std::optional<std::int64_t>*,
                                std::optional<std::uint64_t>*, std::string*>;

// A drive's facts, in the order of its JSON object, its columns in the store (after its run and
// place) and in the CSV of drives and the sheet of drives (after the columns that name the run).
struct DriveField {
    std::string_view name;
    bool identifier = false;  // a figure that names something: a text cell in the workbook
    DrivePlace (*place)(InventoryDrive&);
};

// clang-format off
inline constexpr DriveField kDrive[] = {
    {.name = "drive", .place = [](InventoryDrive& d) -> DrivePlace { return &d.drive; }},
    {.name = "type", .place = [](InventoryDrive& d) -> DrivePlace { return &d.type; }},
    {.name = "fs", .place = [](InventoryDrive& d) -> DrivePlace { return &d.fs; }},
    {.name = "free_kb", .place = [](InventoryDrive& d) -> DrivePlace { return &d.free_kb; }},
    {.name = "name", .place = [](InventoryDrive& d) -> DrivePlace { return &d.name; }},
    {.name = "serial", .identifier = true, .place = [](InventoryDrive& d) -> DrivePlace { return &d.serial; }},
};
// clang-format on

// A fact of a record that is not to be changed, as the forms read it.
inline Place place(const Field& f, const InventoryRecord& r) {
    return f.place(const_cast<InventoryRecord&>(r));
}
inline DrivePlace place(const DriveField& f, const InventoryDrive& d) {
    return f.place(const_cast<InventoryDrive&>(d));
}

// A fact as one cell shows it: a figure in decimals, a truth as "true" or "false", the screen as
// "1920x1080", a list by how many it holds; nothing for what is not known (or absent) and for the
// day names and the problems, which no cell holds.
std::optional<std::string> text(const Place& p);
std::optional<std::string> text(const DrivePlace& p);
// Whether the cell is a figure: a spreadsheet's number.
bool figure(const Place& p);
bool figure(const DrivePlace& p);

// The fields of the CSV of runs and the sheet of machines, in their columns' order.
const std::vector<const Field*>& csv_columns();
// The fields a machine's runs are compared on, in the order of a run's changes.
const std::vector<const Field*>& compared();
// The fields that name a run on the rows of its drives and hosts, in the table's order.
const std::vector<const Field*>& run_names();

}  // namespace kadmar::fields
