#include "view/workbook.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "inventory/fields.h"

namespace kadmar {
namespace {

// The sheets are for people: each column has a header in the sheet's language and the number
// format its values read best in. A fact missing here (a new one) is headed by its field's name.
struct Column {
    std::string_view field, header;
    const char* format;
};
// clang-format off
constexpr Column kRunColumns[] = {
    {"run", "Запуск", kWholeFormat},
    {"organization", "Организация", kTextFormat},
    {"inn", "ИНН", kTextFormat},
    {"kpp", "КПП", kTextFormat},
    {"tel", "Телефон", kTextFormat},
    {"address", "Адрес", kTextFormat},
    {"computer", "Компьютер (окружение)", kTextFormat},
    {"computer_name", "Имя компьютера", kTextFormat},
    {"os", "Версия ОС", kTextFormat},
    {"processor", "Процессор", kTextFormat},
    {"physical_total_kb", "Физическая память, КБ", kGroupedFormat},
    {"physical_available_kb", "Физическая память доступно, КБ", kGroupedFormat},
    {"virtual_total_kb", "Виртуальная память, КБ", kGroupedFormat},
    {"virtual_available_kb", "Виртуальная память доступно, КБ", kGroupedFormat},
    {"local_ip", "Локальный IP-адрес", kTextFormat},
    {"drives", "Дисков", kWholeFormat},
    {"hosts", "Найдено узлов", kWholeFormat},
    {"complete", "Запуск полный", kTextFormat},
    {"stamped_at", "Дата отчета", kDateTimeFormat},
};
constexpr Column kDriveColumns[] = {
    {"drive", "Диск", kTextFormat},
    {"type", "Тип", kWholeFormat},
    {"fs", "Файловая система", kTextFormat},
    {"free_kb", "Свободно, КБ", kGroupedFormat},
    {"name", "Метка или ресурс", kTextFormat},
    {"serial", "Серийный номер тома", kTextFormat},
};
// clang-format on
constexpr Column kRunsSeen = {"runs_seen", "Прочитано запусков", kWholeFormat};
constexpr Column kHost = {"host", "Узел", kTextFormat};

template <std::size_t N>
SheetColumn column(const Column (&table)[N], std::string_view field, bool figure) {
    for (const Column& c : table)
        if (c.field == field) return {std::string(c.header), c.format};
    return {std::string(field), figure ? kWholeFormat : kTextFormat};
}

SheetColumn column(const Column& c) {
    return {std::string(c.header), c.format};
}

SpreadsheetCell figure(std::size_t v) {
    return {CellKind::Number, std::to_string(v)};
}

// Written as a text cell, never evaluated: no apostrophe is needed, the text shows as typed.
SpreadsheetCell text(const std::optional<std::string>& v) {
    return {CellKind::Text, sheet_text(v.value_or(""))};
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The digits of s[at, at + n) as a number; nothing when they are not all digits.
std::optional<unsigned> digits(std::string_view s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) return std::nullopt;
    unsigned v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return v;
}

}  // namespace

std::optional<std::string> sheet_datetime(std::string_view iso) {
    // YYYY-MM-DDTHH:MM:SS, then fractions of a second, an offset or Z, which are left out: the
    // time shows as the clock that took it read.
    const auto y = digits(iso, 0, 4), mo = digits(iso, 5, 2), d = digits(iso, 8, 2);
    const auto h = digits(iso, 11, 2), mi = digits(iso, 14, 2), s = digits(iso, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || iso[4] != '-' || iso[7] != '-' ||
        (iso[10] != 'T' && iso[10] != ' ') || iso[13] != ':' || iso[16] != ':')
        return std::nullopt;
    if (*y < 1900 || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    // A spreadsheet's day 0 is 1899-12-30; the time of day is the fraction.
    const std::int64_t day = days_from_civil(*y, *mo, *d) - days_from_civil(1899, 12, 30);
    const unsigned second = std::min(*h * 3600 + *mi * 60 + *s, 86399u);
    char buffer[48];
    // Rounded up: a reader that drops the fraction of a second shows the second written.
    std::snprintf(buffer, sizeof buffer, "%lld.%010llu", static_cast<long long>(day),
                  (static_cast<unsigned long long>(second) * 10000000000ULL + 86399ULL) / 86400ULL);
    return std::string(buffer);
}

namespace {

// A fact as its cell: a figure as a number (an unknown one empty), a truth as Да or Нет, a time
// as a date and time, anything else as text.
template <class Place>
SpreadsheetCell cell(const Place& p, const SheetColumn& column) {
    const auto t = fields::text(p);
    if constexpr (std::is_same_v<Place, fields::Place>)
        if (std::holds_alternative<bool*>(p)) return {CellKind::Text, *std::get<bool*>(p) ? "Да" : "Нет"};
    if (column.number_format == kDateTimeFormat && t) {
        if (auto serial = sheet_datetime(*t)) return {CellKind::Number, *serial};
        return text(t);
    }
    if (fields::figure(p) && column.number_format != kTextFormat) {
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

// The words of a header, in UTF-16 units each.
std::vector<std::size_t> words(std::string_view header) {
    std::vector<std::size_t> out;
    for (std::size_t at = 0; at <= header.size();) {
        const auto end = std::min(header.find(' ', at), header.size());
        if (end > at) out.push_back(units(header.substr(at, end - at)));
        at = end + 1;
    }
    return out;
}

// A header wraps at its spaces, in at most about two lines: its column is as wide as its
// longest word, or half the header where that is wider.
std::vector<std::size_t> header_widths(const SheetLayout& layout) {
    std::vector<std::size_t> out;
    for (const auto& c : layout.columns) {
        const auto w = words(c.header);
        const std::size_t longest = w.empty() ? 0 : *std::max_element(w.begin(), w.end());
        out.push_back(std::max(longest, (units(c.header) + 1) / 2));
    }
    return out;
}

// The lines the header row takes with its columns that wide (or wider, as they become): a
// library does not measure wrapped text, the row's height is set.
std::size_t header_lines(const SheetLayout& layout, const std::vector<std::size_t>& widths) {
    std::size_t most = 1;
    for (std::size_t c = 0; c < layout.columns.size(); ++c) {
        std::size_t lines = 1, used = 0;
        for (const std::size_t w : words(layout.columns[c].header)) {
            if (used > 0 && used + 1 + w > widths[c]) {
                ++lines;
                used = 0;
            }
            used += (used > 0) + w;
        }
        most = std::max(most, lines);
    }
    return most;
}

// A printed page names its sheet and its place among the sheet's pages.
std::string footer(const std::string& sheet) {
    return "&L" + sheet + "&RСтраница &P из &N";
}

// How wide a cell shows: a grouped figure gains a separator every three digits, a date and time
// shows as dd.mm.yyyy hh:mm:ss.
std::size_t shown_units(const SpreadsheetCell& cell, const SheetColumn& column) {
    if (cell.kind != CellKind::Number) return units(cell.text);
    if (column.number_format == kDateTimeFormat) return 19;
    if (column.number_format == kGroupedFormat) {
        const std::size_t n = cell.text.size();
        return n + (n > 0 ? (n - 1) / 3 : 0);
    }
    return cell.text.size();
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
    std::vector<SheetColumn> names;  // what names a run on the rows of its drives and hosts
    for (const auto* f : fields::run_names())
        names.push_back(column(kRunColumns, f->name, fields::figure(fields::place(*f, {}))));
    machines_.layout.name = "Машины";
    for (const auto* f : fields::csv_columns())
        machines_.layout.columns.push_back(
            column(kRunColumns, f->name, fields::figure(fields::place(*f, {}))));
    if (latest) machines_.layout.columns.push_back(column(kRunsSeen));
    drives_.layout.name = "Диски";
    drives_.layout.columns = names;
    for (const auto& f : fields::kDrive) {
        SheetColumn c = column(kDriveColumns, f.name, fields::figure(fields::place(f, {})));
        if (f.identifier) c.number_format = kTextFormat;
        drives_.layout.columns.push_back(std::move(c));
    }
    hosts_.layout.name = "Узлы";
    hosts_.layout.columns = names;
    hosts_.layout.columns.push_back(column(kHost));
    for (Table* t : {&machines_, &drives_, &hosts_}) {
        t->layout.footer = footer(t->layout.name);
        t->widths = header_widths(t->layout);
        t->layout.header_lines = header_lines(t->layout, t->widths);
        t->sheet = out_.add_sheet(t->layout);
    }
}

void WorkbookBuilder::widths(Table& t) {
    // A width counts the font's digits; letters, and the header's bold ones, are wider.
    std::vector<double> w;
    for (const std::size_t n : t.widths)
        w.push_back(std::clamp(static_cast<double>(n) * 1.15 + 2, 6.0, 60.0));
    out_.set_widths(t.sheet, w);
}

void WorkbookBuilder::row(Table& t, const std::vector<SpreadsheetCell>& cells) {
    if (t.rows == per_sheet_) {
        // The header on every sheet; what does not fit goes on to the next one of the name.
        widths(t);
        SheetLayout next = t.layout;
        next.name += " (" + std::to_string(++t.parts) + ")";
        next.footer = footer(next.name);
        t.sheet = out_.add_sheet(next);
        t.rows = 0;
        t.widths = header_widths(t.layout);
    }
    for (std::size_t c = 0; c < cells.size() && c < t.widths.size(); ++c)
        t.widths[c] = std::max(t.widths[c], shown_units(cells[c], t.layout.columns[c]));
    out_.add_row(t.sheet, cells);
    ++t.rows;
}

void WorkbookBuilder::finish() {
    for (Table* t : {&machines_, &drives_, &hosts_}) widths(*t);
}

void WorkbookBuilder::add(const InventoryRecord& r, std::optional<std::size_t> runs_seen) {
    std::vector<SpreadsheetCell> run, names;
    const auto& columns = fields::csv_columns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        run.push_back(cell(fields::place(*columns[c], r), machines_.layout.columns[c]));
    if (runs_seen) run.push_back(figure(*runs_seen));
    row(machines_, run);
    const auto& named = fields::run_names();
    for (std::size_t c = 0; c < named.size(); ++c)
        names.push_back(cell(fields::place(*named[c], r), drives_.layout.columns[c]));
    for (const auto& d : r.drives) {
        std::vector<SpreadsheetCell> cells = names;
        for (std::size_t c = 0; c < std::size(fields::kDrive); ++c)
            cells.push_back(cell(fields::place(fields::kDrive[c], d),
                                 drives_.layout.columns[names.size() + c]));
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
