/*
 * Turns a record and its drives into SQL columns, types and values, and back again. The writing
 * functions walk the same field table in the same order, so the n-th name, type and value belong
 * together, and a field's C++ type decides its column. Runs are read back through RecordRows,
 * which finds columns by name, while drives are read by position. Lists travel as JSON text,
 * written by json_text and parsed by json_strings.
 */
#include "store/run_columns.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/text.h"
#include "inventory/fields.h"
#include "inventory/json.h"

namespace kadmar::schema {
namespace {

// Depends on T, so the static_assert using it fires when its branch is compiled for some type, not
// as soon as the template is parsed.
template <class T>
inline constexpr bool kAlways = false;

// The column name given in the field table wins; a field without one is stored under its own name.
std::string_view column(const fields::Field& f) {
    return f.column.empty() ? f.name : f.column;
}

// The empty record is a temporary that is gone once the expression ends, so just the kind of
// pointer is asked for and it is not followed.
bool is_screen(const fields::Field& f) {
    return std::holds_alternative<std::optional<InventoryScreen>*>(fields::place(f, {}));
}
bool is_drives(const fields::Field& f) {
    return std::holds_alternative<std::vector<InventoryDrive>*>(fields::place(f, {}));
}

// One field makes two columns: "screen" gives "screen_width" here and "screen_height" below.
// Names, types and reading all use this pair, so they cannot drift apart.
std::string width_of(std::string_view screen) {
    return std::string(screen) + "_width";
}
std::string height_of(std::string_view screen) {
    return std::string(screen) + "_height";
}

template <class List>
std::string json_list_text(const List& items) {
    std::string out;
    {
        // The writer lives in a block of its own so that it is finished with `out` before the text
        // is returned.
        JsonWriter w(out);
        json_list(w, items);
    }
    return out;
}

StoreError not_a_list() {
    return StoreError("the store holds a list that is not a JSON array of texts");
}

// Four hex digits at `at`.
std::uint32_t hex4(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    // Checked before the pointers below are formed, so a text cut off inside an escape is refused
    // and not read past its end.
    if (at + 4 > s.size()) throw not_a_list();
    const auto r = std::from_chars(s.data() + at, s.data() + at + 4, v, 16);
    // from_chars stops quietly at the first character that is no hex digit: "12g4" would give
    // 0x12. Asking that it reached the fourth digit refuses that.
    if (r.ec != std::errc() || r.ptr != s.data() + at + 4) throw not_a_list();
    return v;
}

// The JSON string whose opening quote is at `i`, its escapes undone; `i` goes past its closing
// quote.
std::string string_at(std::string_view s, std::size_t& i) {
    if (i >= s.size() || s[i] != '"') throw not_a_list();
    std::string v;
    for (++i;; ++i) {
        if (i >= s.size()) throw not_a_list();
        const char c = s[i];
        if (c == '"') break;
        if (c != '\\') {
            v.push_back(c);
            continue;
        }
        if (++i >= s.size()) throw not_a_list();
        // Two parallel lists: the place of the letter in the first is the place of its character
        // in the second, so 'n' at 0 gives a newline. They have to keep the same length and order.
        static constexpr std::string_view kEscaped = "ntrbf", kMeant = "\n\t\r\b\f";
        if (const auto e = kEscaped.find(s[i]); e != std::string_view::npos) {
            v.push_back(kMeant[e]);
        } else if (s[i] == 'u') {
            // A pair of escapes for a character beyond the BMP; a lone half becomes U+FFFD.
            Text units(1, static_cast<char16_t>(hex4(s, i + 1)));
            // Leaves `i` on the last hex digit; the loop's own ++i then steps to the next
            // character.
            i += 4;
            if (units[0] >= 0xD800 && units[0] < 0xDC00 && s.substr(i + 1, 2) == "\\u") {
                const std::uint32_t low = hex4(s, i + 3);
                // If the second escape is no low half, `i` stays before it, and the next round
                // reads it as a character of its own.
                if (low >= 0xDC00 && low < 0xE000) {
                    units.push_back(static_cast<char16_t>(low));
                    i += 6;
                }
            }
            v += to_utf8(units);
        } else {
            // A quote, a backslash or a slash stands for itself once its backslash is dropped.
            v.push_back(s[i]);
        }
    }
    ++i;
    return v;
}

}  // namespace

// A small parser for one shape: an array of strings and nulls. `["a", null]` gives "a" and an
// unset item; a number, an object or a nested array ends in StoreError.
std::vector<std::optional<std::string>> json_strings(std::string_view s) {
    // As this program writes a list, or as PostgreSQL gives a jsonb one back: spaces between.
    std::vector<std::optional<std::string>> out;
    std::size_t i = 0;
    const auto blanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
    };
    blanks();
    if (i >= s.size() || s[i++] != '[') throw not_a_list();
    blanks();
    if (i < s.size() && s[i] == ']') return out;
    for (;;) {
        blanks();
        // `i` is at most the text's size here, so substr gives a short or empty piece at the end
        // and does not throw.
        if (s.substr(i, 4) == "null") {
            // A null takes a place in the result, so the items after it keep their positions; the
            // days' names depend on that.
            out.emplace_back();
            i += 4;
        } else {
            out.push_back(string_at(s, i));
        }
        blanks();
        // After a comma an item has to follow: `["a",]` comes back to string_at, which finds no
        // quote and throws.
        if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
        }
        if (i < s.size() && s[i] == ']') return out;
        throw not_a_list();
    }
}

const std::vector<std::string_view>& record_columns() {
    // The strings are owned here because the screen's two names are put together at run time. The
    // views below point into this vector, which is const so that nothing moves them.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& f : fields::kRun) {
            // Drives have a table of their own and no column here; add_record_values likewise adds
            // no value for them.
            if (is_drives(f)) continue;
            if (is_screen(f)) {
                v.push_back(width_of(column(f)));
                v.push_back(height_of(column(f)));
            } else {
                v.emplace_back(column(f));
            }
        }
        return v;
    }();
    static const std::vector<std::string_view> views(names.begin(), names.end());
    return views;
}

// The type of the pointer that place() returns picks the column type at compile time. A type no
// branch knows stops the build at the static_assert, so a new kind of fact has to be given a
// column here, and then a value and a reading below.
std::string record_column_types(Engine e) {
    std::string out;
    auto add = [&](std::string_view name, std::string_view type) {
        if (!out.empty()) out += ", ";
        out += name;
        out += ' ';
        out += type;
    };
    for (const auto& f : fields::kRun)
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                const std::string_view c = column(f);
                if constexpr (std::is_same_v<T, std::size_t>)
                    add(c, "BIGINT NOT NULL");
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    add(c, "TEXT");
                else if constexpr (std::is_same_v<T, std::optional<std::uint64_t>>)
                    add(c, "BIGINT");
                else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, fields::List>)
                    add(c, "BOOLEAN NOT NULL");
                else if constexpr (std::is_same_v<T, std::optional<InventoryScreen>>) {
                    // Both are nullable, since a record may have no screen.
                    add(width_of(c), "BIGINT");
                    add(height_of(c), "BIGINT");
                } else if constexpr (std::is_same_v<T, fields::Days> ||
                                     std::is_same_v<T, std::vector<std::string>>)
                    add(c, e == Engine::Postgres ? "JSONB NOT NULL" : "TEXT NOT NULL");
                else if constexpr (!std::is_same_v<T, std::vector<InventoryDrive>>)
                    static_assert(kAlways<T>, "a fact the store has no column for");
            },
            fields::place(f, {}));
    return out;
}

// Appends one value per column, a null included, since a skipped value would shift the ones after
// it. For a fields::List just its presence is stored, so a list that was made but is empty stays
// apart from none at all.
void add_record_values(std::vector<SqlValue>& row, const InventoryRecord& r) {
    for (const auto& f : fields::kRun)
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                const T& v = *p;
                if constexpr (std::is_same_v<T, std::size_t>)
                    row.push_back(sql_value(std::uint64_t{v}));
                else if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                                   std::is_same_v<T, std::optional<std::uint64_t>>)
                    row.push_back(sql_value(v));
                else if constexpr (std::is_same_v<T, bool>)
                    row.emplace_back(v);
                else if constexpr (std::is_same_v<T, fields::List>)
                    row.emplace_back(v.has_value());
                else if constexpr (std::is_same_v<T, std::optional<InventoryScreen>>) {
                    // Without a screen two nulls are added, to fill both of its columns.
                    row.push_back(v ? sql_value(v->width) : SqlValue{});
                    row.push_back(v ? sql_value(v->height) : SqlValue{});
                } else if constexpr (std::is_same_v<T, fields::Days> ||
                                     std::is_same_v<T, std::vector<std::string>>)
                    row.emplace_back(json_text(v));
            },
            fields::place(f, r));
}

RecordRows::RecordRows(const std::vector<std::string_view>& columns) {
    // The map's keys are views, so the texts behind `columns` have to outlive this object. If a
    // name occurs twice, the later place is kept.
    for (std::size_t i = 0; i < columns.size(); ++i) places_[columns[i]] = i;
}

std::size_t RecordRows::at(std::string_view column) const {
    const auto it = places_.find(column);
    // A missing column is a mistake in the calling code and not in the stored data, hence
    // logic_error and not StoreError.
    if (it == places_.end()) throw std::logic_error("no such column in the query");
    return it->second;
}

// Each field is looked up by column name, so the query may list its columns in another order or
// have more of them. A null count reads as 0, and a flag is true just for the text "1".
InventoryRecord RecordRows::record(const SqlRow& row) const {
    InventoryRecord r;
    auto text = [&](std::string_view name) -> const std::optional<std::string>& {
        return row.at(at(name));
    };
    for (const auto& f : fields::kRun)
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                T& v = *p;
                const std::string_view c = column(f);
                if constexpr (std::is_same_v<T, std::size_t>)
                    v = static_cast<std::size_t>(column_uint(text(c)).value_or(0));
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    v = text(c);
                else if constexpr (std::is_same_v<T, std::optional<std::uint64_t>>)
                    v = column_uint(text(c));
                else if constexpr (std::is_same_v<T, bool>)
                    v = text(c) == "1";
                else if constexpr (std::is_same_v<T, fields::List>) {
                    // Makes the list without items: this says that it was there. Its items come
                    // from other tables, and RunPages::next adds them.
                    if (text(c) == "1") v.emplace();
                } else if constexpr (std::is_same_v<T, std::optional<InventoryScreen>>) {
                    const auto width = column_uint(text(width_of(c)));
                    const auto height = column_uint(text(height_of(c)));
                    // A screen needs both numbers; with one of them null the record has none.
                    if (width && height) v = InventoryScreen{*width, *height};
                } else if constexpr (std::is_same_v<T, fields::Days>) {
                    // A null column reads as an empty list. The copy stops at the shorter of the
                    // two lengths, so days beyond the stored ones stay unset and surplus texts are
                    // dropped.
                    const auto days = json_strings(text(c).value_or("[]"));
                    for (std::size_t d = 0; d < v.size() && d < days.size(); ++d) v[d] = days[d];
                } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                    // Nulls are left out, because this list holds plain texts with no way to mark
                    // a missing one.
                    for (auto& s : json_strings(text(c).value_or("[]")))
                        if (s) v.push_back(std::move(*s));
                }
            },
            f.place(r));
    return r;
}

const std::vector<std::string_view>& drive_columns() {
    // Views of the field table's own names suffice: unlike the runs' columns, none of these is put
    // together at run time.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v;
        for (const auto& f : fields::kDrive) v.push_back(f.name);
        return v;
    }();
    return names;
}

std::string drive_column_types() {
    std::string out;
    // A plain string may not be null, an optional one may, and the other types become nullable
    // BIGINT.
    for (const auto& f : fields::kDrive) {
        if (!out.empty()) out += ", ";
        out += f.name;
        out += std::visit(
            [](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                if constexpr (std::is_same_v<T, std::string>)
                    return " TEXT NOT NULL";
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    return " TEXT";
                else
                    return " BIGINT";
            },
            fields::place(f, InventoryDrive{}));
    }
    return out;
}

// Follows the field table, as drive_columns() does; the caller adds the values for run_id and pos
// itself.
void add_drive_values(std::vector<SqlValue>& row, const InventoryDrive& d) {
    for (const auto& f : fields::kDrive)
        std::visit(
            [&](auto* p) {
                if constexpr (std::is_same_v<std::remove_pointer_t<decltype(p)>, std::string>)
                    row.emplace_back(*p);
                else
                    row.push_back(sql_value(*p));
            },
            fields::place(f, d));
}

InventoryDrive drive_of(const SqlRow& row, std::size_t first) {
    InventoryDrive d;
    std::size_t i = first;
    for (const auto& f : fields::kDrive)
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                // Reading goes by position: each field takes the next column, and a row that is
                // too short throws from at(). RunPages passes 1 as `first`, since run_id comes
                // before the facts.
                const std::optional<std::string>& text = row.at(i++);
                if constexpr (std::is_same_v<T, std::string>)
                    *p = text.value_or("");
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    *p = text;
                else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
                    *p = column_int(text);
                else
                    *p = column_uint(text);
            },
            f.place(d));
    return d;
}

SqlValue sql_value(const std::optional<std::string>& v) {
    if (!v) return std::monostate{};
    return *v;
}

// 9223372036854775807 is the largest figure kept; one more becomes null, where a plain cast would
// have made it negative.
SqlValue sql_value(const std::optional<std::uint64_t>& v) {
    if (!v || *v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::monostate{};
    return static_cast<std::int64_t>(*v);
}

SqlValue sql_value(const std::optional<std::int64_t>& v) {
    if (!v) return std::monostate{};
    return *v;
}

// Goes through the optional overload so that the same upper limit holds for a plain number.
SqlValue sql_value(std::uint64_t v) {
    return sql_value(std::optional<std::uint64_t>(v));
}

// Unset items are written as nulls, so that each of the seven keeps its place when json_strings
// reads the text.
std::string json_text(const std::array<std::optional<std::string>, 7>& items) {
    return json_list_text(items);
}

std::string json_text(const std::vector<std::string>& items) {
    return json_list_text(items);
}

}  // namespace kadmar::schema
