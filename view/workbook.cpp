#include "view/workbook.h"

#include <algorithm>

namespace kadmar {
namespace {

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
    machines_ = {
        "Машины",
        {"run", "organization", "inn", "kpp", "tel", "address", "computer", "computer_name", "os",
         "processor", "physical_total_kb", "physical_available_kb", "virtual_total_kb",
         "virtual_available_kb", "local_ip", "drives", "hosts", "complete", "stamped_at"},
        0,
        0,
        1,
        {}};
    if (latest) machines_.columns.push_back("runs_seen");
    drives_ = {"Диски",
               {"run", "organization", "computer", "computer_name", "drive", "type", "fs",
                "free_kb", "name", "serial"},
               0,
               0,
               1,
               {}};
    hosts_ = {"Узлы", {"run", "organization", "computer", "computer_name", "host"}, 0, 0, 1, {}};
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
    const auto& o = r.organization;
    const auto& s = r.system;
    std::vector<SpreadsheetCell> run = {
        figure(r.run),
        text(o.name),
        text(o.inn),
        text(o.kpp),
        text(o.tel),
        text(o.address),
        text(s.computer),
        text(s.computer_name),
        text(s.os),
        text(s.processor),
        number(s.physical_total_kb),
        number(s.physical_available_kb),
        number(s.virtual_total_kb),
        number(s.virtual_available_kb),
        text(s.local_ip),
        figure(r.drives.size()),
        r.hosts ? figure(r.hosts->size()) : SpreadsheetCell{CellKind::Text, ""},
        {CellKind::Text, r.complete ? "true" : "false"},
        text(r.stamped_at)};
    if (runs_seen) run.push_back(figure(*runs_seen));
    row(machines_, run);
    for (const auto& d : r.drives)
        row(drives_, {figure(r.run), text(o.name), text(s.computer), text(s.computer_name),
                      text(d.drive), number(d.type), text(d.fs), number(d.free_kb), text(d.name),
                      // a volume's serial names it: an identifier, not a figure
                      text(d.serial ? std::optional<std::string>(std::to_string(*d.serial))
                                    : std::nullopt)});
    if (r.hosts)
        for (const auto& h : *r.hosts)
            row(hosts_,
                {figure(r.run), text(o.name), text(s.computer), text(s.computer_name), text(h)});
}

}  // namespace kadmar
