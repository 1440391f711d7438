/*
 * Writes inventory records as JSON Lines or CSV by walking the field tables in fields::, so a
 * column or key is added in the table and not here. fields::place finds the value a table row
 * describes; json_fact writes it as JSON, while CsvRow turns it into a cell. The CSV header and
 * the rows come from separate calls over the same tables, so they line up when the caller gives
 * format_header and format_record the same format and excel, and passes runs_seen exactly when
 * latest is set. Output is appended to the caller's string.
 */
#include "view/format.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "inventory/fields.h"
#include "inventory/json.h"
#include "view/spreadsheet_cell.h"

namespace kadmar {
namespace {

// The json_fact overloads are picked by std::visit, which compiles the call for each type
// fields::place can point to, so a new value type in the tables needs a matching overload here.
void json_fact(JsonWriter& out, const std::size_t& v) {
    out.number(v);
}
void json_fact(JsonWriter& out, const std::string& v) {
    out.string(v);
}
void json_fact(JsonWriter& out, const bool& v) {
    out.boolean(v);
}
template <class T>
void json_fact(JsonWriter& out, const std::optional<T>& v) {
    // The screen and the string list have their null written by hand here; the other optional
    // types leave the empty case to json_value.
    if constexpr (std::is_same_v<T, InventoryScreen>) {
        if (!v) {
            out.put("null");
            return;
        }
        JsonObject screen(out);
        screen.key("width").number(v->width);
        screen.key("height").number(v->height);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (v)
            json_list(out, *v);
        else
            out.put("null");
    } else {
        json_value(out, v);
    }
}
void json_fact(JsonWriter& out, const fields::Days& v) {
    json_list(out, v);
}
void json_fact(JsonWriter& out, const std::vector<std::string>& v) {
    json_list(out, v);
}
void json_fact(JsonWriter& out, const std::vector<InventoryDrive>& drives) {
    JsonArray list(out);
    for (const auto& d : drives) json_drive(list.item(), d);
}

// The JSON objects a record's facts are in: the record, one under it, one under that.
constexpr fields::Object outer_of(fields::Object o) {
    using enum fields::Object;
    // Separators and Memory are nested in System; each other object is its own outer one, which is
    // how skeleton() tells one level from two.
    return o == Separators || o == Memory ? System : o;
}
constexpr std::string_view key_of(fields::Object o) {
    switch (o) {
        case fields::Object::Organization:
            return "organization";
        case fields::Object::System:
            return "system";
        case fields::Object::Separators:
            return "separators";
        case fields::Object::Memory:
            return "memory_kb";
        case fields::Object::Record:
            break;
    }
    // Record has no key, being the line's outermost object; skeleton() never pushes it, so the
    // empty result isn't written.
    return {};
}

// The JSON text between a record's values, made once from the field table: before each fact,
// what closes the objects of the fact before it, opens its own and names it; after the last,
// what closes the objects below the record.
struct Skeleton {
    std::vector<std::string> before;
    std::string close;
};

// Compares the objects each field lies in with those still open and writes just the difference.
// For fields a in Record, m in Memory and b in Record the pieces are {"a": then
// ,"system":{"memory_kb":{"m": then }},"b": in turn. Fields of one object must stand together in
// kRun, or its key would be written twice.
const Skeleton& skeleton() {
    using fields::Object;
    static const Skeleton made = [] {
        Skeleton k;
        std::vector<Object> open;  // below the record, outermost first
        bool first = true;         // the innermost open object has no member yet
        std::string text = "{";
        for (const auto& f : fields::kRun) {
            std::vector<Object> within;
            if (outer_of(f.object) != Object::Record) within.push_back(outer_of(f.object));
            if (f.object != outer_of(f.object)) within.push_back(f.object);
            // Shared outer objects stay open: going from Separators to Memory, common is 1 for
            // System, so one brace closes and only memory_kb opens.
            std::size_t common = 0;
            while (common < open.size() && common < within.size() && open[common] == within[common])
                ++common;
            for (; open.size() > common; open.pop_back()) {
                text += '}';
                // The object just closed is itself a member of the one around it, so a comma must
                // follow.
                first = false;
            }
            for (; open.size() < within.size(); first = true) {
                open.push_back(within[open.size()]);
                text += first ? "\"" : ",\"";
                text += key_of(open.back());
                text += "\":{";
            }
            text += first ? "\"" : ",\"";
            text += f.key;
            text += "\":";
            first = false;
            k.before.push_back(std::move(text));
            // A moved-from string has no specified content, so it is cleared before the next piece
            // is built.
            text.clear();
        }
        // The record's own brace is left out, because json_record may still add members at that
        // level.
        k.close.assign(open.size(), '}');
        return k;
    }();
    return made;
}

// Pieces and values alternate by index, before[i] belonging to kRun[i]. The members after close
// begin with a comma, relying on the table's facts before them. The stored facts are copied in
// unparsed, so they must already be valid JSON without line breaks to keep one record on one line.
void json_record(std::string& buffer, const InventoryRecord& r,
                 std::optional<std::size_t> runs_seen) {
    const Skeleton& k = skeleton();
    JsonWriter out(buffer);
    for (std::size_t i = 0; i < std::size(fields::kRun); ++i) {
        out.put(std::string_view(k.before[i]));
        std::visit([&](const auto* v) { json_fact(out, *v); }, fields::place(fields::kRun[i], r));
    }
    out.put(std::string_view(k.close));
    if (runs_seen) {
        out.put(",\"runs_seen\":");
        out.number(*runs_seen);
    }
    // The run's facts beyond the report, a JSON object as the facts file holds it.
    if (r.facts) {
        out.put(",\"facts\":");
        out.put(std::string_view(*r.facts));
    }
    out.put('}');
}

// RFC 4180: a field with the separator, a quote or a line break is quoted, its quotes doubled.
void csv_field(std::string& out, std::string_view s, char separator) {
    // The closing NUL ends the set for find_first_of and is not searched for itself. Only the
    // separator in use forces quotes: with ';' a comma stays bare, while a"b becomes "a""b" either
    // way.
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

// One CSV row being written. For a spreadsheet (--excel) the separator is ";", as Excel on a
// Russian Windows splits, and no text cell starts a formula; figures stay numbers.
class CsvRow {
  public:
    CsvRow(std::string& out, bool excel) : out_(out), excel_(excel) {}
    void cell(std::string_view text, bool figure) {
        if (!first_) out_.push_back(excel_ ? ';' : ',');
        first_ = false;
        // The temporary from spreadsheet_cell lives until the call ends, so its text stays valid
        // while csv_field reads it.
        if (excel_)
            csv_field(out_, spreadsheet_cell(text, figure ? CellKind::Number : CellKind::Text).text,
                      ';');
        else
            csv_field(out_, text, ',');
    }
    template <class Place>
    void fact(const Place& p) {
        // A missing value still gives an empty cell, which keeps later columns in place.
        cell(fields::text(p).value_or(""), fields::figure(p));
    }
    void end() { out_ += "\r\n"; }

  private:
    std::string& out_;
    bool excel_, first_ = true;
};

std::string csv_header(const std::vector<std::string_view>& names, bool latest, bool excel) {
    std::string h = excel ? "\xEF\xBB\xBF" : "";
    const char separator = excel ? ';' : ',';
    for (const auto name : names) {
        // The byte-order mark takes 3 bytes, so a longer string means a name is already there and
        // a separator is due.
        if (h.size() > (excel ? 3u : 0u)) h.push_back(separator);
        h += name;
    }
    if (latest) {
        h.push_back(separator);
        h += "runs_seen";
    }
    return h + "\r\n";
}

// The order here must match the loops in format_record: for drives, the run's columns first, then
// the drive's.
std::vector<std::string_view> csv_names(ReadFormat format) {
    std::vector<std::string_view> names;
    if (format == ReadFormat::Csv) {
        for (const auto* f : fields::csv_columns()) names.push_back(f->name);
    } else if (format == ReadFormat::DrivesCsv) {
        for (const auto* f : fields::run_names()) names.push_back(f->name);
        for (const auto& f : fields::kDrive) names.push_back(f.name);
    }
    return names;
}

}  // namespace

void json_drive(JsonWriter& out, const InventoryDrive& d) {
    JsonObject j(out);
    for (const auto& f : fields::kDrive)
        std::visit([&](const auto* v) { json_fact(j.key(f.name), *v); }, fields::place(f, d));
}

std::optional<ReadFormat> read_format(TextView name) {
    if (name == u"jsonl") return ReadFormat::Jsonl;
    if (name == u"csv") return ReadFormat::Csv;
    if (name == u"drives-csv") return ReadFormat::DrivesCsv;
    if (name == u"html") return ReadFormat::Html;
    if (name == u"xlsx") return ReadFormat::Xlsx;
    return std::nullopt;
}

std::string format_header(ReadFormat format, bool latest, bool excel) {
    if (format != ReadFormat::Csv && format != ReadFormat::DrivesCsv) return {};
    return csv_header(csv_names(format), latest, excel);
}

void format_record(std::string& out, const InventoryRecord& r, ReadFormat format,
                   std::optional<std::size_t> runs_seen, bool excel) {
    switch (format) {
        case ReadFormat::Html:
        case ReadFormat::Xlsx:
            return;
        case ReadFormat::Jsonl:
            json_record(out, r, runs_seen);
            out.push_back('\n');
            return;
        case ReadFormat::Csv: {
            CsvRow row(out, excel);
            for (const auto* f : fields::csv_columns()) row.fact(fields::place(*f, r));
            if (runs_seen) row.cell(std::to_string(*runs_seen), true);
            row.end();
            return;
        }
        case ReadFormat::DrivesCsv:
            // The run's cells are repeated on each drive's row, and a run without drives adds no
            // row.
            for (const auto& d : r.drives) {
                CsvRow row(out, excel);
                for (const auto* f : fields::run_names()) row.fact(fields::place(*f, r));
                for (const auto& f : fields::kDrive) row.fact(fields::place(f, d));
                if (runs_seen) row.cell(std::to_string(*runs_seen), true);
                row.end();
            }
            return;
    }
}

}  // namespace kadmar
