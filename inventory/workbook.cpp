/*
 * Collects runs as rows of three tables and cuts these into sheets of limited length. add puts a
 * run in machines_, its drives in drives_ and its hosts in hosts_, each row led by the run's
 * number so that the tables can be matched. take sets the columns, moves the rows out into sheets
 * and fits the widths. The two share latest_: once any run came with a runs_seen, take gives the
 * machines table a column for it.
 */
#include "inventory/workbook.h"

#include <algorithm>

namespace kadmar {
namespace {

// A missing figure becomes an empty text cell, so that it can be told from a real 0.
template <class T>
SpreadsheetCell number(const std::optional<T>& v) {
    if (!v) return {CellKind::Text, ""};
    return {CellKind::Number, std::to_string(*v)};
}

SpreadsheetCell figure(std::size_t v) {
    return {CellKind::Number, std::to_string(v)};
}

// Written as a text cell, never evaluated: no apostrophe is needed, the text shows as typed.
SpreadsheetCell text(const std::optional<std::string>& v) {
    return {CellKind::Text, sheet_text(v.value_or(""))};
}

// Counts the bytes that start a UTF-8 character, those not of the form 10xxxxxx: "ИНН" is six
// bytes but three characters.
std::size_t characters(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::string sheet_text(std::string_view s) {
    constexpr std::string_view mark = " […]";
    if (characters(s) <= kMaxCellChars) return std::string(s);
    // Cut at a character's start, leaving room for the mark.
    std::size_t chars = 0, at = 0;
    // The mark is four characters, so 32763 of the text are kept and a cut cell holds exactly
    // 32767.
    const std::size_t keep = kMaxCellChars - characters(mark);
    // Only a byte that starts a character is counted, so the loop stops at the first byte of the
    // character after the kept ones and never splits one.
    for (; at < s.size(); ++at)
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && chars++ == keep) break;
    return std::string(s.substr(0, at)) + std::string(mark);
}

void WorkbookBuilder::add(const InventoryRecord& r, std::optional<std::size_t> runs_seen) {
    const auto& o = r.organization;
    const auto& s = r.system;
    latest_ = latest_ || runs_seen.has_value();
    // The cells must stand in the order of the columns that take sets; nothing checks that they
    // match. An absent host list gives an empty cell, an empty list gives 0.
    std::vector<SpreadsheetCell> row = {
        figure(r.run),       text(o.name),         text(o.inn),
        text(o.kpp),         text(o.tel),          text(o.address),
        text(s.computer),    text(s.computer_name), text(s.os),
        text(s.processor),   number(s.physical_total_kb), number(s.physical_available_kb),
        number(s.virtual_total_kb), number(s.virtual_available_kb), text(s.local_ip),
        figure(r.drives.size()),
        r.hosts ? figure(r.hosts->size()) : SpreadsheetCell{CellKind::Text, ""},
        {CellKind::Text, r.complete ? "true" : "false"}, text(r.stamped_at)};
    // Has to come last, as its column does: a run without it then has a row one cell shorter, and
    // the other cells stay under their headers.
    if (runs_seen) row.push_back(figure(*runs_seen));
    machines_.rows.push_back(std::move(row));
    for (const auto& d : r.drives)
        drives_.rows.push_back({figure(r.run), text(o.name), text(s.computer),
                                text(s.computer_name), text(d.drive), number(d.type), text(d.fs),
                                number(d.free_kb), text(d.name),
                                // a volume's serial names it: an identifier, not a figure
                                text(d.serial ? std::optional<std::string>(std::to_string(*d.serial))
                                              : std::nullopt)});
    if (r.hosts)
        for (const auto& h : *r.hosts)
            hosts_.rows.push_back(
                {figure(r.run), text(o.name), text(s.computer), text(s.computer_name), text(h)});
}

// Empties the tables, so a second call without a new add gives sheets with headers alone; latest_
// stays set. per_sheet must be at least 1, because the loop below advances by it.
std::vector<Sheet> WorkbookBuilder::take(std::size_t per_sheet) {
    machines_.columns = {"run", "organization", "inn", "kpp", "tel", "address", "computer",
                         "computer_name", "os", "processor", "physical_total_kb",
                         "physical_available_kb", "virtual_total_kb", "virtual_available_kb",
                         "local_ip", "drives", "hosts", "complete", "stamped_at"};
    if (latest_) machines_.columns.push_back("runs_seen");
    drives_.columns = {"run", "organization", "computer", "computer_name", "drive",
                       "type", "fs", "free_kb", "name", "serial"};
    hosts_.columns = {"run", "organization", "computer", "computer_name", "host"};
    std::vector<Sheet> out;
    for (Table* t : {&machines_, &drives_, &hosts_}) {
        // The header on every sheet; what does not fit goes on to the next one of the name.
        std::size_t part = 0;
        // The test for first == 0 gives an empty table its one sheet with the header. Five rows at
        // two a sheet start at 0, 2 and 4 and make three sheets.
        for (std::size_t first = 0; first == 0 || first < t->rows.size(); first += per_sheet) {
            Sheet sheet;
            // part has already grown by one when the number is written, so the second sheet is
            // "(2)" and the first has no number.
            sheet.name = t->name + (part++ == 0 ? "" : " (" + std::to_string(part) + ")");
            sheet.columns = t->columns;
            const std::size_t end = std::min(t->rows.size(), first + per_sheet);
            // Moving empties the rows but keeps their places, so t->rows.size() still holds for
            // the loop until the clear after it.
            sheet.rows.assign(std::make_move_iterator(t->rows.begin() + static_cast<std::ptrdiff_t>(first)),
                              std::make_move_iterator(t->rows.begin() + static_cast<std::ptrdiff_t>(end)));
            for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
                std::size_t width = characters(sheet.columns[c]);
                for (const auto& row : sheet.rows)
                    if (c < row.size()) width = std::max(width, characters(row[c].text));
                // Two characters of room, within limits: a longest text of 12 gives 14, one of 200
                // gives 60, and no column is narrower than 6.
                sheet.widths.push_back(static_cast<double>(std::clamp<std::size_t>(width + 2, 6, 60)));
            }
            out.push_back(std::move(sheet));
        }
        t->rows.clear();
    }
    return out;
}

}  // namespace kadmar
