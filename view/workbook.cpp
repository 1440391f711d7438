#include "view/workbook.h"

#include <algorithm>

#include "inventory/fields.h"

namespace kadmar {
namespace {

SpreadsheetCell figure(std::size_t v) {
    return {CellKind::Number, std::to_string(v)};
}

// Written as a text cell, never evaluated: no apostrophe is needed, the text shows as typed.
SpreadsheetCell text(const std::optional<std::string>& v) {
    return {CellKind::Text, sheet_text(v.value_or(""))};
}

// A fact as its cell: a figure as a number (an unknown one empty), anything else as text.
template <class Place>
SpreadsheetCell cell(const Place& p, bool as_text = false) {
    const auto t = fields::text(p);
    if (fields::figure(p) && !as_text) {
        if (!t) return {CellKind::Text, ""};
        return {CellKind::Number, *t};
    }
    return text(t);
}

// The UTF-16 units of the character whose UTF-8 begins with `lead`; 0 for a continuation byte.
std::size_t units_of(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    if ((b & 0xC0) == 0x80) return 0;
    return b >= 0xF0 ? 2 : 1;
}

std::size_t units(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += units_of(c);
    return n;
}

}  // namespace

std::string sheet_text(std::string_view s) {
    constexpr std::string_view mark = " […]";
    if (units(s) <= kMaxCellUnits) return std::string(s);
    // Cut at a character's start, leaving room for the mark.
    std::size_t kept = 0, at = 0;
    const std::size_t keep = kMaxCellUnits - units(mark);
    for (; at < s.size(); ++at) {
        const std::size_t u = units_of(s[at]);
        if (u == 0) continue;
        if (kept + u > keep) break;
        kept += u;
    }
    return std::string(s.substr(0, at)) + std::string(mark);
}

WorkbookBuilder::WorkbookBuilder(SheetWriter& out, bool latest, std::size_t rows_per_sheet)
    : out_(out), per_sheet_(rows_per_sheet) {
    std::vector<std::string> names;  // what names a run on the rows of its drives and hosts
    for (const auto* f : fields::run_names()) names.emplace_back(f->name);
    machines_.name = "Машины";
    for (const auto* f : fields::csv_columns()) machines_.columns.emplace_back(f->name);
    if (latest) machines_.columns.push_back("runs_seen");
    drives_.name = "Диски";
    drives_.columns = names;
    for (const auto& f : fields::kDrive) drives_.columns.emplace_back(f.name);
    hosts_.name = "Узлы";
    hosts_.columns = names;
    hosts_.columns.push_back("host");
    for (Table* t : {&machines_, &drives_, &hosts_}) {
        t->sheet = out_.add_sheet(t->name, t->columns);
        for (const auto& c : t->columns) t->widths.push_back(units(c));
    }
}

void WorkbookBuilder::widths(Table& t) {
    std::vector<double> w;
    for (const std::size_t n : t.widths)
        w.push_back(static_cast<double>(std::clamp<std::size_t>(n + 2, 6, 60)));
    out_.set_widths(t.sheet, w);
}

void WorkbookBuilder::row(Table& t, const std::vector<SpreadsheetCell>& cells) {
    if (t.rows == per_sheet_) {
        // The header on every sheet; what does not fit goes on to the next one of the name.
        widths(t);
        t.sheet = out_.add_sheet(t.name + " (" + std::to_string(++t.parts) + ")", t.columns);
        t.rows = 0;
        for (std::size_t c = 0; c < t.columns.size(); ++c) t.widths[c] = units(t.columns[c]);
    }
    for (std::size_t c = 0; c < cells.size() && c < t.widths.size(); ++c)
        t.widths[c] = std::max(t.widths[c], units(cells[c].text));
    out_.add_row(t.sheet, cells);
    ++t.rows;
}

void WorkbookBuilder::finish() {
    for (Table* t : {&machines_, &drives_, &hosts_}) widths(*t);
}

void WorkbookBuilder::add(const InventoryRecord& r, std::optional<std::size_t> runs_seen) {
    std::vector<SpreadsheetCell> run, names;
    for (const auto* f : fields::csv_columns()) run.push_back(cell(fields::place(*f, r)));
    if (runs_seen) run.push_back(figure(*runs_seen));
    row(machines_, run);
    for (const auto* f : fields::run_names()) names.push_back(cell(fields::place(*f, r)));
    for (const auto& d : r.drives) {
        std::vector<SpreadsheetCell> cells = names;
        for (const auto& f : fields::kDrive)
            cells.push_back(cell(fields::place(f, d), f.identifier));
        row(drives_, cells);
    }
    if (r.hosts)
        for (const auto& h : *r.hosts) {
            std::vector<SpreadsheetCell> cells = names;
            cells.push_back(text(h));
            row(hosts_, cells);
        }
}

}  // namespace kadmar
