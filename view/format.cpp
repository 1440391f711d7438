#include "view/format.h"

#include <algorithm>
#include <vector>

#include "inventory/json.h"
#include "view/spreadsheet_cell.h"

namespace kadmar {

void json_drive(JsonWriter& out, const InventoryDrive& d) {
    JsonObject j(out);
    j.field("drive", d.drive);
    j.field("type", d.type);
    j.field("fs", d.fs);
    j.field("free_kb", d.free_kb);
    j.key("name").string(d.name);
    j.field("serial", d.serial);
}

namespace {

void json_record(std::string& buffer, const InventoryRecord& r,
                 std::optional<std::size_t> runs_seen) {
    JsonWriter out(buffer);
    JsonObject o(out);
    o.key("run").number(r.run);
    o.key("line").number(r.line);
    {
        JsonObject org(o.key("organization"));
        org.field("name", r.organization.name);
        org.field("inn", r.organization.inn);
        org.field("kpp", r.organization.kpp);
        org.field("tel", r.organization.tel);
        org.field("address", r.organization.address);
    }
    o.field("stamped_at", r.stamped_at);
    JsonWriter& drives = o.key("drives");
    drives.put('[');
    for (std::size_t i = 0; i < r.drives.size(); ++i) {
        if (i > 0) drives.put(',');
        json_drive(drives, r.drives[i]);
    }
    drives.put(']');
    {
        const auto& s = r.system;
        JsonObject sys(o.key("system"));
        sys.field("computer", s.computer);
        {
            JsonObject sep(sys.key("separators"));
            sep.field("date", s.date_separator);
            sep.field("time", s.time_separator);
            sep.field("decimal", s.decimal_separator);
        }
        sys.field("computer_name", s.computer_name);
        sys.field("windows_dir", s.windows_dir);
        sys.field("language", s.language);
        sys.field("country", s.country);
        sys.field("currency", s.currency);
        sys.field("long_date", s.long_date);
        json_list(sys.key("day_names"), s.day_names);
        json_list(sys.key("short_day_names"), s.short_day_names);
        if (s.screen) {
            JsonObject screen(sys.key("screen"));
            screen.key("width").number(s.screen->width);
            screen.key("height").number(s.screen->height);
        } else {
            sys.key("screen").put("null");
        }
        sys.field("os", s.os);
        sys.field("processor", s.processor);
        {
            JsonObject m(sys.key("memory_kb"));
            m.field("physical_total", s.physical_total_kb);
            m.field("physical_available", s.physical_available_kb);
            m.field("virtual_total", s.virtual_total_kb);
            m.field("virtual_available", s.virtual_available_kb);
        }
        sys.field("local_ip", s.local_ip);
    }
    if (r.hosts)
        json_list(o.key("hosts"), *r.hosts);
    else
        o.key("hosts").put("null");
    if (r.fonts)
        json_list(o.key("fonts"), *r.fonts);
    else
        o.key("fonts").put("null");
    if (r.complete)
        o.key("complete").put("true");
    else
        o.key("complete").put("false");
    json_list(o.key("problems"), r.problems);
    if (runs_seen) o.key("runs_seen").number(*runs_seen);
}

// RFC 4180: a field with the separator, a quote or a line break is quoted, its quotes doubled.
void csv_field(std::string& out, std::string_view s, char separator) {
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (s.find_first_of(special) == std::string_view::npos) {
        out += s;
        return;
    }
    out.push_back('"');
    for (const char c : s) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

template <class T>
std::string cell(const std::optional<T>& v) {
    if (!v) return {};
    if constexpr (std::is_same_v<T, std::string>)
        return *v;
    else
        return std::to_string(*v);
}

// For a spreadsheet (--excel) the separator is ";", as Excel on a Russian Windows splits, and
// no text cell starts a formula; the columns `numbers` name (and any past them: runs_seen) are
// figures.
struct CsvStyle {
    bool excel = false;
    std::initializer_list<std::size_t> numbers;
};

void csv_row(std::string& out, const std::vector<std::string>& cells, const CsvStyle& style) {
    const char separator = style.excel ? ';' : ',';
    const std::size_t base =
        style.numbers.size() == 0
            ? cells.size()
            : *std::max_element(style.numbers.begin(), style.numbers.end()) + 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out.push_back(separator);
        if (!style.excel) {
            csv_field(out, cells[i], separator);
            continue;
        }
        const bool figure = i >= base || std::find(style.numbers.begin(), style.numbers.end(), i) !=
                                             style.numbers.end();
        csv_field(out, spreadsheet_cell(cells[i], figure ? CellKind::Number : CellKind::Text).text,
                  separator);
    }
    out += "\r\n";
}

std::string csv_header(const char* names, bool latest, bool excel) {
    std::string h = std::string(excel ? "\xEF\xBB\xBF" : "") + names + (latest ? ",runs_seen" : "");
    if (excel) std::replace(h.begin(), h.end(), ',', ';');
    return h + "\r\n";
}

}  // namespace

std::optional<ReadFormat> read_format(TextView name) {
    if (name == u"jsonl") return ReadFormat::Jsonl;
    if (name == u"csv") return ReadFormat::Csv;
    if (name == u"drives-csv") return ReadFormat::DrivesCsv;
    if (name == u"html") return ReadFormat::Html;
    if (name == u"xlsx") return ReadFormat::Xlsx;
    return std::nullopt;
}

std::string format_header(ReadFormat format, bool latest, bool excel) {
    switch (format) {
        case ReadFormat::Jsonl:
        case ReadFormat::Html:
        case ReadFormat::Xlsx:
            return {};
        case ReadFormat::Csv:
            return csv_header(
                "run,organization,inn,kpp,tel,address,computer,computer_name,os,processor,"
                "physical_total_kb,physical_available_kb,virtual_total_kb,virtual_available_kb,"
                "local_ip,drives,hosts,complete,stamped_at",
                latest, excel);
        case ReadFormat::DrivesCsv:
            return csv_header(
                "run,organization,computer,computer_name,drive,type,fs,free_kb,name,serial", latest,
                excel);
    }
    return {};
}

void format_record(std::string& out, const InventoryRecord& r, ReadFormat format,
                   std::optional<std::size_t> runs_seen, bool excel) {
    const auto& o = r.organization;
    const auto& s = r.system;
    auto with_runs = [&](std::vector<std::string> cells) {
        if (runs_seen) cells.push_back(std::to_string(*runs_seen));
        return cells;
    };
    switch (format) {
        case ReadFormat::Html:
        case ReadFormat::Xlsx:
            return;
        case ReadFormat::Jsonl:
            json_record(out, r, runs_seen);
            out.push_back('\n');
            return;
        case ReadFormat::Csv:
            csv_row(out,
                    with_runs({std::to_string(r.run), cell(o.name), cell(o.inn), cell(o.kpp),
                               cell(o.tel), cell(o.address), cell(s.computer),
                               cell(s.computer_name), cell(s.os), cell(s.processor),
                               cell(s.physical_total_kb), cell(s.physical_available_kb),
                               cell(s.virtual_total_kb), cell(s.virtual_available_kb),
                               cell(s.local_ip), std::to_string(r.drives.size()),
                               r.hosts ? std::to_string(r.hosts->size()) : std::string(),
                               r.complete ? "true" : "false", cell(r.stamped_at)}),
                    {excel, {0, 10, 11, 12, 13, 15, 16}});
            return;
        case ReadFormat::DrivesCsv:
            for (const auto& d : r.drives)
                csv_row(out,
                        with_runs({std::to_string(r.run), cell(o.name), cell(s.computer),
                                   cell(s.computer_name), cell(d.drive), cell(d.type), cell(d.fs),
                                   cell(d.free_kb), d.name, cell(d.serial)}),
                        {excel, {0, 5, 7, 9}});
            return;
    }
}

}  // namespace kadmar
