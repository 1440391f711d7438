/*
 * Turns one run's facts, a JSON object, into rows for run_facts and the list tables, and builds
 * the SQL that creates, converts and fills them. kRun and kLists drive both sides, so the order of
 * columns in the statements and of values in the rows must change together. rows_of() parses the
 * facts, and take() moves each value that fits a column out of the tree. What is left at the end
 * goes to the `other` column, so that column has to be computed last.
 */
#include "store/fact_tables.h"

#include <charconv>

namespace kadmar::fact_tables {
namespace {

// clang-format off
const std::vector<List> kLists = {
    {"memory_modules", "memory", {{"slot", "slot"}, {"size_bytes", "size_bytes", Integer}, {"type", "type"}, {"speed_mts", "speed_mts", Integer}, {"manufacturer", "manufacturer"}, {"part_number", "part_number"}, {"serial", "serial"}}},
    {"disks", "disks", {{"name", "name"}, {"model", "model"}, {"serial", "serial"}, {"firmware", "firmware"}, {"size_bytes", "size_bytes", Integer}, {"ssd", "ssd", Boolean}, {"bus", "bus"}, {"health", "health"}}},
    {"network_adapters", "network", {{"name", "name"}, {"mac", "mac"}, {"kind", "kind"}, {"speed_mbps", "speed_mbps", Integer}}},
    {"monitors", "monitors", {{"connector", "connector"}, {"maker", "maker"}, {"model", "model"}, {"product_code", "product_code", Integer}, {"serial", "serial"}, {"week", "week", Integer}, {"year", "year", Integer}, {"width_cm", "width_cm", Integer}, {"height_cm", "height_cm", Integer}, {"width_px", "width_px", Integer}, {"height_px", "height_px", Integer}}},
    {"software", "software", {{"name", "name"}, {"version", "version"}, {"publisher", "publisher"}, {"install_date", "install_date"}, {"size_bytes", "size_bytes", Integer}}},
};
// clang-format on

std::string_view sql_type(Type t) {
    return t == Integer ? "BIGINT" : t == Boolean ? "BOOLEAN" : "TEXT";
}

// Each name gets a leading ", ", so the result is appended straight after fixed columns: slot and
// type give ", slot, type".
template <class Columns>
std::string names(const Columns& columns) {
    std::string out;
    for (const Column& c : columns) out += ", " + std::string(c.name);
    return out;
}

template <class Columns>
std::string typed(const Columns& columns) {
    std::string out;
    for (const Column& c : columns)
        out += ", " + std::string(c.name) + " " + std::string(sql_type(c.type));
    return out;
}

// marks(3) gives "?, ?, ?"; `n` has to equal the number of values bound to the statement.
std::string marks(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

// The value of the member at `path` taken out of `node` when it fits the column's type (a value
// of another type stays where it is, for `other`); nothing taken: a null value.
SqlValue take(JsonNode& node, std::string_view path, Type type) {
    JsonNode* at = &node;
    std::vector<std::pair<JsonNode*, std::size_t>> trail;  // each object and its member's place
    // Goes down one name per turn: "a.b" looks up "a", then "b" inside it. Without a further dot,
    // substr() cuts the overlong count at the end of the path. A missing name leaves `at` null,
    // and nothing has been removed by then.
    for (std::size_t from = 0; at;) {
        const auto dot = path.find('.', from);
        const std::string_view name = path.substr(from, dot - from);
        if (at->kind != JsonNode::Kind::Object) return {};
        JsonNode* next = nullptr;
        for (std::size_t i = 0; i < at->members.size(); ++i)
            if (at->members[i].first == name) {
                trail.emplace_back(at, i);
                next = &at->members[i].second;
                break;
            }
        at = next;
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    if (!at) return {};
    SqlValue v;
    using K = JsonNode::Kind;
    // A JSON null fits a column of any type: the value stays null, but the member is still removed
    // below and so does not show up in `other`.
    if (at->kind == K::Null) {
    } else if (type == Text && at->kind == K::String) {
        v = at->text;
    } else if (type == Integer && at->kind == K::Number) {
        std::int64_t n = 0;
        const auto [end, ec] =
            std::from_chars(at->text.data(), at->text.data() + at->text.size(), n);
        // The whole number must be consumed: for 1.5 the parser stops at the dot with n = 1, and
        // storing that would lose the fraction. Such a number, or one beyond 64 bits, stays in the
        // tree.
        if (ec != std::errc() || end != at->text.data() + at->text.size()) return {};
        v = n;
    } else if (type == Boolean && at->kind == K::Bool) {
        v = at->text == "true";
    } else {
        return {};
    }
    // Out of the object, and objects left empty by it out of theirs.
    for (auto it = trail.rbegin(); it != trail.rend(); ++it) {
        auto& members = it->first->members;
        // The innermost member is erased unconditionally, its parents only once they are empty.
        // Taking a.b from {"a":{"b":1}} leaves {}, while {"a":{"b":1,"c":2}} keeps {"a":{"c":2}}.
        // Each step erases from a different object, so the places noted in `trail` stay valid.
        if (it != trail.rbegin() && !members[it->second].second.members.empty()) break;
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(it->second));
    }
    return v;
}

// Null rather than "{}" when the columns took everything. An item that is no object, such as a
// bare string in a list, is kept here whole.
SqlValue other(const JsonNode& rest) {
    if (rest.kind == JsonNode::Kind::Object && rest.members.empty()) return {};
    return json_text(rest);
}

}  // namespace

const std::vector<List>& lists() {
    return kLists;
}

// The facts as written: PostgreSQL's json keeps the text byte for byte (jsonb would reorder
// it), and its operators (->, ->>) read it.
std::string_view json_type(Engine e) {
    return e == Engine::Sqlite ? "TEXT" : "JSON";
}

// The runs table has to exist first, as PostgreSQL checks REFERENCES when a table is created. The
// index serves kLastWholeSoftware, which looks for the highest run_id of one software_sha256.
std::vector<std::string> create(Engine e) {
    const std::string json(json_type(e));
    std::vector<std::string> out = {
        "CREATE TABLE run_facts (run_id BIGINT PRIMARY KEY REFERENCES runs(id), facts " + json +
            " NOT NULL" + typed(kRun) + ", software_from_run BIGINT, other " + json + ")",
        "CREATE INDEX run_facts_by_software ON run_facts (software_sha256, run_id)",
    };
    for (const List& l : kLists)
        out.push_back("CREATE TABLE " + std::string(l.table) +
                      " (run_id BIGINT NOT NULL REFERENCES runs(id), pos BIGINT NOT NULL" +
                      typed(l.columns) + ", other " + json + ", PRIMARY KEY (run_id, pos))");
    return out;
}

// SQLite keeps these columns as TEXT, so there is nothing to convert. PostgreSQL does not turn
// text into json by itself, hence the explicit cast in USING; a value that is not valid JSON makes
// the statement fail.
std::vector<std::string> retyped(Engine e) {
    if (e == Engine::Sqlite) return {};
    const std::string json(json_type(e));
    const auto to_json = [&](std::string_view table, std::string_view column) {
        return "ALTER TABLE " + std::string(table) + " ALTER COLUMN " + std::string(column) +
               " TYPE " + json + " USING " + std::string(column) + "::" + json;
    };
    std::vector<std::string> out = {to_json("run_facts", "facts"), to_json("run_facts", "other")};
    for (const List& l : kLists) out.push_back(to_json(l.table, "other"));
    return out;
}

Rows rows_of(std::int64_t run_id, std::string_view facts) {
    // What is no JSON object is kept as written, its columns null.
    auto node = read_json(facts);
    if (!node || node->kind != JsonNode::Kind::Object) node.emplace().kind = JsonNode::Kind::Object;
    Rows rows;
    // The order is that of run_insert(): run_id, facts, the kRun columns, software_from_run,
    // other. The two values in front are why column i is found at 2 + i below.
    rows.run = {run_id, std::string(facts)};
    for (const Column& c : kRun) rows.run.push_back(take(*node, c.path, c.type));
    for (std::size_t i = 0; i < std::size(kRun); ++i)
        if (kRun[i].name == "software_sha256")
            if (const auto* sha = std::get_if<std::string>(&rows.run[2 + i]))
                rows.software_sha256 = *sha;
    for (const List& l : kLists) {
        // Added even when the facts lack this list, so that rows.lists[i] belongs to kLists[i].
        auto& table = rows.lists.emplace_back();
        for (std::size_t i = 0; i < node->members.size(); ++i) {
            auto& [name, list] = node->members[i];
            if (name != l.key || list.kind != JsonNode::Kind::Array) continue;
            // An empty array counts as a whole list too; only a missing or non-array "software"
            // leaves the flag unset.
            if (l.key == "software") rows.software_whole = true;
            for (auto& item : list.items) {
                // `pos` is the item's place in its list, from 0, and with run_id forms the table's
                // primary key.
                std::vector<SqlValue> row{run_id, static_cast<std::int64_t>(table.size())};
                for (const Column& c : l.columns) row.push_back(take(item, c.path, c.type));
                row.push_back(other(item));
                table.push_back(std::move(row));
            }
            // Erasing shifts the members and ends the life of `name` and `list`, so the loop must
            // stop right after it.
            node->members.erase(node->members.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // A run with its own software list points at itself, which is what kLastWholeSoftware looks
    // for; otherwise the column is null here.
    rows.run.push_back(rows.software_whole ? SqlValue(run_id) : SqlValue());
    rows.run.push_back(other(*node));
    return rows;
}

// The 4 are run_id, facts, software_from_run and other, the columns outside kRun.
std::string run_insert() {
    return "INSERT INTO run_facts (run_id, facts" + names(kRun) +
           ", software_from_run, other) VALUES (" + marks(std::size(kRun) + 4) + ")";
}

// Only runs that hold their own list match: of run 5 pointing at 5 and run 7 pointing at 5, with
// the same software_sha256, it gives 5. Without a match, max() still returns one row, holding
// NULL.
const char* const kLastWholeSoftware =
    "SELECT max(run_id) FROM run_facts WHERE software_sha256 = ? AND software_from_run = run_id";

// The first parameter is the run that receives the rows, the second the run they are copied from;
// `pos` and `other` are carried over unchanged. The software table must stay last in kLists, since
// it is taken by position.
std::string software_copy() {
    const List& s = kLists.back();
    return "INSERT INTO software (run_id, pos" + names(s.columns) + ", other) SELECT ?, pos" +
           names(s.columns) + ", other FROM software WHERE run_id = ?";
}

}  // namespace kadmar::fact_tables
