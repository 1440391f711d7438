#include "view/workbook.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <type_traits>

#include "inventory/fields.h"
#include "inventory/json_read.h"
#include "inventory/last_seen.h"
#include "inventory/windows_name.h"
#include "view/latest.h"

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
// After the record's columns: the OS by the name people know it by, when the run was last seen
// and what that time is.
constexpr Column kOsName = {"os_name", "Название ОС", kTextFormat};
constexpr Column kLastSeen = {"last_seen", "Последний раз", kDateTimeFormat};
constexpr Column kLastSeenFrom = {"last_seen_from", "Время из", kTextFormat};

// Where the last seen time comes from, in the sheet's words; the import's time is UTC, the
// others the machine's clock.
std::string_view from_words(LastSeen::From from) {
    switch (from) {
        case LastSeen::From::Facts:
            return "сведения";
        case LastSeen::From::Stamp:
            return "отметка";
        case LastSeen::From::Import:
            return "импорт (UTC)";
    }
    return "";
}
constexpr Column kHost = {"host", "Узел", kTextFormat};

// The sheets of the facts beside the report: one row per item of a list in the facts of each
// machine's latest run that has them, after the columns that name the run.
enum class Shown {
    Text,     // a string, or a number as its text
    Figure,   // a number
    Truth,    // Да, Нет
    KiB,      // bytes, in KiB
    MiB,      // bytes, in MiB
    GiB,      // bytes, in GiB with a tenth
    Joined,   // a list of strings, ", " between them
    Kind,     // an adapter's kind, in words
    Health,   // a disk's health, in words
};
struct FactColumn {
    std::string_view key, header;
    Shown shown;
};
struct FactSheet {
    std::string_view name, list;
    std::vector<FactColumn> columns;
};
const std::vector<FactSheet>& fact_sheets() {
    static const std::vector<FactSheet> sheets = {
        {"Программы", "software",
         {{"name", "Программа", Shown::Text},
          {"version", "Версия", Shown::Text},
          {"publisher", "Издатель", Shown::Text},
          {"install_date", "Установлена", Shown::Text},
          {"size_bytes", "Размер, КБ", Shown::KiB}}},
        {"Диски (физические)", "disks",
         {{"name", "Устройство", Shown::Text},
          {"model", "Модель", Shown::Text},
          {"serial", "Серийный номер", Shown::Text},
          {"firmware", "Прошивка", Shown::Text},
          {"size_bytes", "Размер, ГБ", Shown::GiB},
          {"ssd", "SSD", Shown::Truth},
          {"bus", "Шина", Shown::Text},
          {"health", "Состояние", Shown::Health}}},
        {"Модули памяти", "memory",
         {{"slot", "Слот", Shown::Text},
          {"size_bytes", "Размер, МБ", Shown::MiB},
          {"type", "Тип", Shown::Text},
          {"speed_mts", "Частота, МТ/с", Shown::Figure},
          {"manufacturer", "Производитель", Shown::Text},
          {"part_number", "Номер детали", Shown::Text},
          {"serial", "Серийный номер", Shown::Text}}},
        {"Мониторы", "monitors",
         {{"connector", "Разъём", Shown::Text},
          {"maker", "Производитель", Shown::Text},
          {"model", "Модель", Shown::Text},
          {"product_code", "Код модели", Shown::Text},
          {"serial", "Серийный номер", Shown::Text},
          {"year", "Год выпуска", Shown::Text},
          {"week", "Неделя выпуска", Shown::Text},
          {"width_cm", "Ширина, см", Shown::Figure},
          {"height_cm", "Высота, см", Shown::Figure},
          {"width_px", "Ширина, точек", Shown::Figure},
          {"height_px", "Высота, точек", Shown::Figure}}},
        {"Адаптеры", "network",
         {{"name", "Адаптер", Shown::Text},
          {"mac", "MAC-адрес", Shown::Text},
          {"kind", "Тип", Shown::Kind},
          {"speed_mbps", "Скорость, Мбит/с", Shown::Figure},
          {"ipv4", "IPv4", Shown::Joined},
          {"ipv6", "IPv6", Shown::Joined},
          {"dhcp", "DHCP", Shown::Truth}}},
    };
    return sheets;
}

const char* format_of(Shown shown) {
    switch (shown) {
        case Shown::Figure:
            return kWholeFormat;
        case Shown::KiB:
        case Shown::MiB:
            return kGroupedFormat;
        case Shown::GiB:
            return kTenthsFormat;
        default:
            return kTextFormat;
    }
}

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

std::string_view words(Shown shown, std::string_view v) {
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
        {"wired", "проводной"}, {"wireless", "беспроводной"}, {"virtual", "виртуальный"}};
    static constexpr std::pair<std::string_view, std::string_view> health[] = {
        {"good", "исправен"}, {"ok", "исправен"}, {"failing", "неисправен"}};
    using Words = std::span<const std::pair<std::string_view, std::string_view>>;
    for (const auto& [from, to] : shown == Shown::Kind ? Words(kinds) : Words(health))
        if (v == from) return to;
    return v;
}

// A value of the facts as its cell; an unknown one (null, or not of the kind expected) empty or
// as its text.
SpreadsheetCell fact_cell(const JsonNode* v, Shown shown) {
    using K = JsonNode::Kind;
    if (v == nullptr || v->kind == K::Null) return {CellKind::Text, ""};
    if (v->kind == K::Bool) return {CellKind::Text, v->text == "true" ? "Да" : "Нет"};
    if (v->kind == K::Number) {
        if (shown == Shown::Figure) return {CellKind::Number, v->text};
        const double scale = shown == Shown::KiB   ? 1024.0
                             : shown == Shown::MiB ? 1048576.0
                             : shown == Shown::GiB ? 1073741824.0
                                                   : 0;
        if (scale == 0) return text(v->text);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, shown == Shown::GiB ? "%.1f" : "%.0f",
                      std::strtod(v->text.c_str(), nullptr) / scale);
        return {CellKind::Number, buffer};
    }
    if (v->kind == K::Array) {
        std::string joined;
        for (const JsonNode& item : v->items)
            if (item.kind == K::String) joined += (joined.empty() ? "" : ", ") + item.text;
        return text(joined);
    }
    if (v->kind == K::String)
        return text(std::string(shown == Shown::Kind || shown == Shown::Health
                                    ? words(shown, v->text)
                                    : std::string_view(v->text)));
    return {CellKind::Text, ""};
}

}  // namespace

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
    for (const Column& c : {kOsName, kLastSeen, kLastSeenFrom})
        machines_.layout.columns.push_back(column(c));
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

void WorkbookBuilder::keep_facts(const InventoryRecord& r) {
    if (!r.facts || *r.facts == "null") return;
    // A software list is written only when it changed: the machine's last one stands for the
    // runs that name it by its hash.
    if (r.facts->find("\"software\":[") != std::string::npos) {
        if (auto facts = read_json(*r.facts)) {
            const JsonNode* list = facts->member("software");
            const JsonNode* sha = facts->member("software_sha256");
            if (list != nullptr && list->kind == JsonNode::Kind::Array)
                software_[machine_key(r)] = {sha != nullptr ? sha->text : "", json_text(*list)};
        }
    }
    with_facts_.add(r);
}

void WorkbookBuilder::finish() {
    auto runs = with_facts_.take();
    if (!runs.empty()) {
        std::vector<SheetColumn> named(drives_.layout.columns.begin(),
                                       drives_.layout.columns.begin() +
                                           static_cast<std::ptrdiff_t>(fields::run_names().size()));
        for (const FactSheet& f : fact_sheets()) {
            Table& t = facts_.emplace_back();
            t.layout.name = std::string(f.name);
            t.layout.columns = named;
            for (const FactColumn& c : f.columns)
                t.layout.columns.push_back({std::string(c.header), format_of(c.shown)});
            t.layout.footer = footer(t.layout.name);
            t.widths = header_widths(t.layout);
            t.layout.header_lines = header_lines(t.layout, t.widths);
            t.sheet = out_.add_sheet(t.layout);
        }
        for (const LatestRun& run : runs) {
            auto facts = read_json(*run.record.facts);
            if (!facts) continue;
            const std::vector<SpreadsheetCell> names = this->names(run.record);
            std::optional<JsonNode> kept;  // the machine's last software list, where it stands
            for (std::size_t s = 0; s < fact_sheets().size(); ++s) {
                const FactSheet& f = fact_sheets()[s];
                const JsonNode* list = facts->member(f.list);
                if (f.list == "software" && (list == nullptr || list->kind != JsonNode::Kind::Array)) {
                    const JsonNode* sha = facts->member("software_sha256");
                    const auto last = software_.find(run.machine);
                    if (sha != nullptr && last != software_.end() && last->second.first == sha->text)
                        kept = read_json(last->second.second);
                    list = kept ? &*kept : nullptr;
                }
                if (list == nullptr || list->kind != JsonNode::Kind::Array) continue;
                for (const JsonNode& item : list->items) {
                    std::vector<SpreadsheetCell> cells = names;
                    for (const FactColumn& c : f.columns)
                        cells.push_back(fact_cell(item.member(c.key), c.shown));
                    row(facts_[s], cells);
                }
            }
        }
    }
    for (Table* t : {&machines_, &drives_, &hosts_}) widths(*t);
    for (Table& t : facts_) widths(t);
}

std::vector<SpreadsheetCell> WorkbookBuilder::names(const InventoryRecord& r) const {
    std::vector<SpreadsheetCell> out;
    const auto& named = fields::run_names();
    for (std::size_t c = 0; c < named.size(); ++c)
        out.push_back(cell(fields::place(*named[c], r), drives_.layout.columns[c]));
    return out;
}

void WorkbookBuilder::add(const InventoryRecord& r, std::optional<std::size_t> runs_seen) {
    std::vector<SpreadsheetCell> run;
    const auto& columns = fields::csv_columns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        run.push_back(cell(fields::place(*columns[c], r), machines_.layout.columns[c]));
    if (runs_seen) run.push_back(figure(*runs_seen));
    const auto facts = r.facts && *r.facts != "null" ? std::optional<std::string_view>(*r.facts)
                                                       : std::nullopt;
    run.push_back(text(r.system.os ? windows_name(*r.system.os, facts) : std::nullopt));
    if (const auto seen = last_seen(r)) {
        const auto days = sheet_datetime(seen->at);
        run.push_back(days ? SpreadsheetCell{CellKind::Number, *days} : text(seen->at));
        run.push_back(text(std::string(from_words(seen->from))));
    } else {
        run.push_back(text(std::nullopt));
        run.push_back(text(std::nullopt));
    }
    row(machines_, run);
    keep_facts(r);
    const std::vector<SpreadsheetCell> names = this->names(r);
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
