#include "read/stored_runs.h"

#include <functional>
#include <stdexcept>
#include <map>
#include <string_view>
#include <unordered_map>

#include "base/messages.h"
#include "base/text.h"
#include "read/output.h"
#include "store/schema.h"
#include "store/store.h"
#include "view/newest_import.h"

namespace kadmar {
namespace {

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The store keeps day names and problems as a JSON array of strings and nulls, written by
// append_json_string; a text of another shape is refused rather than guessed at.
std::vector<std::optional<std::string>> json_strings(std::string_view s) {
    auto bad = [] { return StoreError("the store holds a list that is not a JSON array of texts"); };
    std::vector<std::optional<std::string>> out;
    std::size_t i = 0;
    auto hex4 = [&](std::size_t at) {
        std::uint32_t v = 0;
        if (at + 4 > s.size()) throw bad();
        const auto r = std::from_chars(s.data() + at, s.data() + at + 4, v, 16);
        if (r.ec != std::errc() || r.ptr != s.data() + at + 4) throw bad();
        return v;
    };
    if (s.empty() || s[i++] != '[') throw bad();
    if (i < s.size() && s[i] == ']') return out;
    for (;;) {
        if (s.substr(i, 4) == "null") {
            out.emplace_back();
            i += 4;
        } else {
            if (i >= s.size() || s[i] != '"') throw bad();
            std::string v;
            for (++i;; ++i) {
                if (i >= s.size()) throw bad();
                const char c = s[i];
                if (c == '"') break;
                if (c != '\\') {
                    v.push_back(c);
                    continue;
                }
                if (++i >= s.size()) throw bad();
                switch (s[i]) {
                    case 'n': v.push_back('\n'); break;
                    case 't': v.push_back('\t'); break;
                    case 'r': v.push_back('\r'); break;
                    case 'b': v.push_back('\b'); break;
                    case 'f': v.push_back('\f'); break;
                    case 'u': {
                        std::uint32_t c16 = hex4(i + 1);
                        i += 4;
                        if (c16 >= 0xD800 && c16 < 0xDC00 && s.substr(i + 1, 2) == "\\u") {
                            const std::uint32_t low = hex4(i + 3);
                            if (low >= 0xDC00 && low < 0xE000) {
                                c16 = 0x10000 + ((c16 - 0xD800) << 10) + (low - 0xDC00);
                                i += 6;
                            }
                        }
                        append_utf8(v, c16);
                        break;
                    }
                    default: v.push_back(s[i]);
                }
            }
            ++i;
            out.push_back(std::move(v));
        }
        if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
        }
        if (i < s.size() && s[i] == ']') return out;
        throw bad();
    }
}

// The place of a run's column in schema::kRunColumns; the names are few, their places found once.
std::size_t column_of(std::string_view name) {
    static const std::map<std::string_view, std::size_t> places = [] {
        std::map<std::string_view, std::size_t> m;
        for (std::size_t i = 0; i < schema::kRunColumns.size(); ++i) m[schema::kRunColumns[i]] = i;
        return m;
    }();
    const auto it = places.find(name);
    if (it == places.end()) throw std::logic_error("no such run column");
    return it->second;
}

// A run's row (schema::kRunColumns) as the record read from its report; its lists come after.
InventoryRecord record_of(const SqlRow& row) {
    auto text = [&](std::string_view name) -> const std::optional<std::string>& {
        return row.at(column_of(name));
    };
    InventoryRecord r;
    r.line = static_cast<std::size_t>(column_uint(text("line")).value_or(0));
    r.organization = {text("organization"), text("inn"), text("kpp"), text("tel"),
                      text("address")};
    r.stamped_at = text("stamped_at");
    auto& s = r.system;
    s.computer = text("computer");
    s.date_separator = text("date_separator");
    s.time_separator = text("time_separator");
    s.decimal_separator = text("decimal_separator");
    s.computer_name = text("computer_name");
    s.windows_dir = text("windows_dir");
    s.language = text("language");
    s.country = text("country");
    s.currency = text("currency");
    s.long_date = text("long_date");
    for (const auto& [list, name] : {std::pair{&s.day_names, "day_names"},
                                     std::pair{&s.short_day_names, "short_day_names"}}) {
        const auto days = json_strings(text(name).value_or("[]"));
        for (std::size_t d = 0; d < list->size() && d < days.size(); ++d) (*list)[d] = days[d];
    }
    const auto width = column_uint(text("screen_width")), height = column_uint(text("screen_height"));
    if (width && height) s.screen = InventoryScreen{*width, *height};
    s.os = text("os");
    s.processor = text("processor");
    s.physical_total_kb = column_uint(text("physical_total_kb"));
    s.physical_available_kb = column_uint(text("physical_available_kb"));
    s.virtual_total_kb = column_uint(text("virtual_total_kb"));
    s.virtual_available_kb = column_uint(text("virtual_available_kb"));
    s.local_ip = text("local_ip");
    if (text("hosts_scanned") == "1") r.hosts.emplace();
    if (text("fonts_listed") == "1") r.fonts.emplace();
    r.complete = text("complete") == "1";
    for (auto& p : json_strings(text("problems").value_or("[]")))
        if (p) r.problems.push_back(std::move(*p));
    return r;
}

}  // namespace

ReadSummary read_store(Database& db, const WriteBytes& write, const ReadOutput& output) {
    ReadSummary summary;
    db.begin_reading();
    try {
        if (!store_version(db))
            throw StoreError(to_utf8(tr(u"the database is not a store of this program")));
        const std::size_t id_at = column_of("id");
        std::vector<std::int64_t> sources;
        for (const SqlRow& r : db.query(schema::kSourceIds))
            sources.push_back(column_int(r[0]).value_or(0));
        // The first page is asked before anything is written: a store that cannot be read
        // leaves the output empty.
        std::size_t source = 0;
        std::int64_t after = 0;
        auto next_page = [&] {
            for (; source < sources.size(); ++source, after = 0) {
                auto rows = db.query(schema::stored_runs_after(), {sources[source], after});
                if (!rows.empty()) {
                    after = column_int(rows.back()[id_at]).value_or(0);
                    return rows;
                }
            }
            return std::vector<SqlRow>{};
        };
        auto rows = next_page();
        RecordOutput records(write, output, summary);
        std::unordered_map<std::int64_t, std::size_t> page_runs;  // store id -> run number
        const bool page = output.format == ReadFormat::Html;
        // Begun (a CSV header, a workbook) once the first records are whole: a store that
        // fails before them leaves the output empty.
        bool started = false, going = true;
        {
            while (!rows.empty() && !summary.write_failed) {
                std::vector<InventoryRecord> batch;
                std::vector<SqlValue> ids;
                std::unordered_map<std::int64_t, std::size_t> index;  // id -> place in batch
                for (const SqlRow& row : rows) {
                    const std::int64_t id = column_int(row[id_at]).value_or(0);
                    index[id] = batch.size();
                    ids.emplace_back(id);
                    batch.push_back(record_of(row));
                    batch.back().run = ++summary.records;
                    if (page) page_runs[id] = summary.records;
                }
                for (const SqlRow& d : db.query(schema::drives_of(ids.size()), ids)) {
                    InventoryDrive drive;
                    drive.drive = d[1];
                    drive.type = column_int(d[2]);
                    drive.fs = d[3];
                    drive.free_kb = column_uint(d[4]);
                    drive.name = d[5].value_or("");
                    drive.serial = column_int(d[6]);
                    batch[index.at(*column_int(d[0]))].drives.push_back(std::move(drive));
                }
                for (const auto& [sql, list] :
                     {std::pair{schema::hosts_of(ids.size()), &InventoryRecord::hosts},
                      std::pair{schema::fonts_of(ids.size()), &InventoryRecord::fonts}})
                    for (const SqlRow& h : db.query(sql, ids)) {
                        auto& items = batch[index.at(*column_int(h[0]))].*list;
                        if (!items) items.emplace();
                        items->push_back(h[1].value_or(""));
                    }
                if (!started) {
                    started = true;
                    going = records.start();
                    if (!going) break;
                }
                for (const auto& r : batch) {
                    if (!r.complete) ++summary.incomplete;
                    records.add(r);
                }
                records.flush();
                rows = next_page();
            }
            if (!started) going = records.start();
            if (!going) {
                db.rollback();
                return summary;
            }
            if (page && !summary.write_failed)
                if (auto news = newest_import(db, [&](std::int64_t id) {
                        const auto it = page_runs.find(id);
                        return it == page_runs.end() ? std::size_t{0} : it->second;
                    }))
                    records.page().lead_with(std::move(*news));
            records.finish();
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    db.rollback();
    return summary;
}

}  // namespace kadmar
