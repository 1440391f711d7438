/*
 * Turns inventory runs into one self-contained HTML page. Page::add() takes runs one at a time: it
 * keeps the counts, has the tracker compare the run with the machine's previous one, and appends
 * the result to that machine's history, held as finished JSON text. Page::html() then joins the
 * machines' latest runs with their histories and flags, adds texts and news, and embeds it all as
 * JSON beside the style and script. It empties the machines it writes, so it belongs after the
 * last add(), once.
 */
#include "inventory/page.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/messages.h"
#include "base/text.h"
#include "inventory/format.h"
#include "inventory/sha256.h"

namespace kadmar {
namespace {

void string_or_null(std::string& out, const std::optional<std::string>& v) {
    if (v)
        append_json_string(out, *v);
    else
        out += "null";
}

template <class T>
void number_or_null(std::string& out, const std::optional<T>& v) {
    out += v ? std::to_string(*v) : std::string("null");
}

// Decides the comma from the last character written: none after "{", one after anything else. So
// {"run":7 goes on as {"run":7,"first": with no state kept between calls. The string must not be
// empty, since back() is undefined there; callers write the opening brace first.
void key(std::string& out, const char* name) {
    if (out.back() != '{') out.push_back(',');
    append_json_string(out, name);
    out.push_back(':');
}

void flag_json(std::string& out, const history::Flag& f) {
    out += "{";
    key(out, "kind");
    append_json_string(out, f.kind);
    key(out, "drive");
    string_or_null(out, f.drive);
    key(out, "detail");
    append_json_string(out, f.detail);
    out += "}";
}

void change_json(std::string& out, const history::Change& c) {
    out += "{";
    key(out, "field");
    append_json_string(out, c.field);
    key(out, "drive");
    string_or_null(out, c.drive);
    key(out, "before");
    string_or_null(out, c.before);
    key(out, "after");
    string_or_null(out, c.after);
    out += "}";
}

// One run of a machine's history: when, whether whole, and what changed from its previous run.
void history_json(std::string& out, const InventoryRecord& r, const history::Tracker::Step& s) {
    out += "{";
    key(out, "run");
    out += std::to_string(r.run);
    key(out, "stamped_at");
    string_or_null(out, r.stamped_at);
    key(out, "complete");
    out += r.complete ? "true" : "false";
    key(out, "first");
    // Tells a machine's first run from one that merely equals the run before, which an empty list
    // of changes could not do.
    out += s.previous ? "false" : "true";
    key(out, "changes");
    out += "[";
    for (std::size_t i = 0; i < s.changes.size(); ++i) {
        if (i > 0) out += ",";
        change_json(out, s.changes[i]);
    }
    out += "]}";
}

// The name a machine goes by on the page: the platform's computer name where it knows one.
const std::optional<std::string>& shown_computer(const std::optional<std::string>& computer,
                                                 const std::optional<std::string>& name) {
    // Both arms are lvalues of one type, so this returns a reference to an argument, not a copy;
    // the record must outlive its use. A missing or "(Not Known)" name falls back to `computer`,
    // which may itself be empty and then prints as null.
    return name && *name != "(Not Known)" ? name : computer;
}

// Writes members without braces: the caller opens the object, so it can add "change" or "flag"
// beside them before closing it.
void news_run_json(std::string& out, const PageNews::Run& r) {
    key(out, "run");
    out += std::to_string(r.run);
    key(out, "computer");
    string_or_null(out, shown_computer(r.computer, r.computer_name));
    key(out, "organization");
    string_or_null(out, r.organization);
}

void news_json(std::string& out, const PageNews& n) {
    out += "{";
    key(out, "imported_at");
    append_json_string(out, n.imported_at);
    key(out, "sources");
    out += "[";
    for (std::size_t i = 0; i < n.sources.size(); ++i) {
        if (i > 0) out += ",";
        append_json_string(out, n.sources[i]);
    }
    out += "]";
    key(out, "runs");
    out += std::to_string(n.runs);
    key(out, "new_machines");
    out += "[";
    for (std::size_t i = 0; i < n.new_machines.size(); ++i) {
        out += i > 0 ? ",{" : "{";
        news_run_json(out, n.new_machines[i]);
        out += "}";
    }
    out += "]";
    key(out, "changes");
    out += "[";
    for (std::size_t i = 0; i < n.changes.size(); ++i) {
        out += i > 0 ? ",{" : "{";
        news_run_json(out, n.changes[i].first);
        key(out, "change");
        change_json(out, n.changes[i].second);
        out += "}";
    }
    out += "]";
    // The two lists share one type and one output shape. The pairs hold pointers, so neither list
    // is copied.
    for (const auto& [name, list] : {std::pair{"flags", &n.flags}, std::pair{"unseen", &n.unseen}}) {
        key(out, name);
        out += "[";
        for (std::size_t i = 0; i < list->size(); ++i) {
            out += i > 0 ? ",{" : "{";
            news_run_json(out, (*list)[i].first);
            key(out, "flag");
            flag_json(out, (*list)[i].second);
            out += "}";
        }
        out += "]";
    }
    out += "}";
}

// The latest run of a machine as its row and detail show it.
void machine_json(std::string& out, const LatestRun& l, const std::string& history,
                  const std::map<std::string, history::Flag>& flags) {
    const InventoryRecord& r = l.record;
    const auto& o = r.organization;
    const auto& s = r.system;
    out += "{";
    key(out, "run");
    out += std::to_string(r.run);
    key(out, "organization");
    string_or_null(out, o.name);
    key(out, "inn");
    string_or_null(out, o.inn);
    key(out, "computer");
    string_or_null(out, shown_computer(s.computer, s.computer_name));
    key(out, "os");
    string_or_null(out, s.os);
    key(out, "processor");
    string_or_null(out, s.processor);
    key(out, "memory_kb");
    number_or_null(out, s.physical_total_kb);
    key(out, "screen");
    if (s.screen)
        append_json_string(
            out, std::to_string(s.screen->width) + " × " + std::to_string(s.screen->height));
    else
        out += "null";
    key(out, "local_ip");
    string_or_null(out, s.local_ip);
    key(out, "drives");
    out += "[";
    for (std::size_t i = 0; i < r.drives.size(); ++i) {
        if (i > 0) out += ",";
        append_json_drive(out, r.drives[i]);
    }
    out += "]";
    // Null and 0 differ: null is a run with no scan section or host line at all, 0 a scan that
    // listed no host.
    key(out, "hosts");
    if (r.hosts)
        out += std::to_string(r.hosts->size());
    else
        out += "null";
    key(out, "runs_seen");
    out += std::to_string(l.runs_seen);
    key(out, "stamped_at");
    string_or_null(out, r.stamped_at);
    key(out, "complete");
    out += r.complete ? "true" : "false";
    key(out, "flags");
    out += "[";
    bool first = true;
    for (const auto& [k, f] : flags) {
        if (!first) out += ",";
        first = false;
        flag_json(out, f);
    }
    out += "]";
    key(out, "history");
    // `history` is already a comma-joined row of objects built by add(), so it needs only the
    // brackets and must not be escaped again.
    out += "[" + history + "]";
    out += "}";
}

// The page's texts, by the names its script knows them by ("kinds.x": a flag's kind, "fields.x":
// a change's field); in the catalogue with their Russian.
struct PageText {
    const char* name;
    const char16_t* text;
};
// Names with the same prefix must stand together: texts_json() opens a nested object whenever the
// prefix changes, so a stray "kinds.x" after the fields would write a second "kinds" member.
constexpr PageText kPageTexts[] = {
    {"title", u"Inventory"},
    {"machines", u"Machines"},
    {"runs", u"Runs"},
    {"organizations", u"Organizations"},
    {"incomplete", u"Runs not complete"},
    {"problems", u"Problems"},
    {"filter", u"Filter: name, INN, OS, address…"},
    {"shown", u"shown"},
    {"of", u"of"},
    {"organization", u"Organization"},
    {"computer", u"Computer"},
    {"os", u"OS"},
    {"processor", u"Processor"},
    {"memory", u"Memory"},
    {"screen", u"Screen"},
    {"local_ip", u"Local address"},
    {"drives", u"Drives (free)"},
    {"hosts", u"Hosts found"},
    {"runs_seen", u"Runs seen"},
    {"flags", u"Flags"},
    {"close", u"Close"},
    {"drive", u"Drive"},
    {"type", u"Type"},
    {"fs", u"File system"},
    {"free", u"Free"},
    {"name", u"Label or share"},
    {"serial", u"Serial"},
    {"history", u"History"},
    {"run", u"Run"},
    {"stamped_at", u"Stamped at"},
    {"changes", u"What changed"},
    {"first_run", u"first run"},
    {"no_change", u"no change"},
    {"not_complete", u"run not complete"},
    {"unknown", u"none"},
    {"gb", u"GB"},
    {"mb", u"MB"},
    {"os_chart", u"OS versions"},
    {"memory_chart", u"Memory sizes"},
    {"free_chart", u"Free space on fixed drives"},
    {"drives_title", u"Drives"},
    {"flags_title", u"Needs a look"},
    {"inn", u"INN"},
    {"news", u"What changed since the last import"},
    {"news_import", u"Import"},
    {"news_runs", u"runs"},
    {"news_from", u"from"},
    {"new_machines", u"New machines"},
    {"news_changes", u"Changes"},
    {"news_flags", u"Flags raised"},
    {"unseen", u"Machines not seen lately"},
    {"none", u"none"},
    {"kinds.low_free", u"Less than 5 GB free"},
    {"kinds.memory_decreased", u"Memory decreased"},
    {"kinds.drive_gone", u"A drive gone"},
    {"kinds.os_changed", u"OS changed"},
    {"kinds.shared_name", u"Two machines, one name"},
    {"kinds.not_seen", u"Not seen lately"},
    {"kinds.incomplete", u"Run not complete"},
    {"fields.physical_total_kb", u"Memory"},
    {"fields.virtual_total_kb", u"Virtual memory"},
    {"fields.processor", u"Processor"},
    {"fields.os", u"OS"},
    {"fields.screen", u"Screen"},
    {"fields.local_ip", u"Local address"},
    {"fields.drive_added", u"Drive added"},
    {"fields.drive_gone", u"Drive gone"},
    {"fields.drive_fs", u"Drive file system"},
    {"fields.drive_label", u"Drive label"},
};

// Compares the texts themselves, not their pointers. A text without an entry, or whose entry has
// no first Russian form, comes out in English, so a missing translation still leaves a label.
std::string page_text(const char16_t* msgid, bool russian) {
    if (russian)
        for (const auto& e : catalogue())
            if (std::u16string_view(e.msgid) == msgid && e.russian[0]) return to_utf8(e.russian[0]);
    return to_utf8(msgid);
}

// {"title":"…",…,"kinds":{…},"fields":{…}} in the page's language.
void texts_json(std::string& out, bool russian) {
    out += "{";
    std::string group;  // the nested object open, if any
    for (const auto& t : kPageTexts) {
        const std::string_view name(t.name);
        const auto dot = name.find('.');
        const std::string in = dot == std::string_view::npos ? "" : std::string(name.substr(0, dot));
        // A change of prefix closes the open object and opens the next. From "none" to
        // "kinds.low_free" the prefix goes from "" to "kinds", which writes ,"kinds":{ and then
        // "low_free"; at "fields.physical_total_kb" it writes } and ,"fields":{.
        if (in != group) {
            if (!group.empty()) out += "}";
            if (!in.empty()) {
                key(out, in.c_str());
                out += "{";
            }
            group = in;
        }
        key(out, std::string(name.substr(dot == std::string_view::npos ? 0 : dot + 1)).c_str());
        append_json_string(out, page_text(t.text, russian));
    }
    // The table ends inside a group, which no later name is there to close.
    if (!group.empty()) out += "}";
    out += "}";
}

// Makes a Content-Security-Policy source of the form 'sha256-…'. The browser hashes the exact text
// between the tags, so the string given here must be written into the page byte for byte; one
// added newline would block it.
std::string hash_source(const std::string& text) {
    const auto h = sha256(text);
    return "'sha256-" + base64(h.data(), h.size()) + "'";
}

}  // namespace

std::string page_json_escaped(std::string_view json) {
    std::string out;
    out.reserve(json.size() + json.size() / 16);
    // Only "<" and the first byte of U+2028 and U+2029 stop the copy: the runs between them,
    // looked at eight bytes at a time, are appended whole.
    constexpr std::uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    // Whether one of the word's eight bytes is `c`. The XOR turns such a byte to zero, and a zero
    // byte less one borrows into its top bit: for "<", 0x3C ^ 0x3C = 0, then 0xFF & 0xFF & 0x80 =
    // 0x80. The cast to unsigned char matters: '\xE2' may be negative, and its sign bits would
    // spoil the pattern.
    auto has = [&](std::uint64_t w, char c) {
        const std::uint64_t x = w ^ (ones * static_cast<unsigned char>(c));
        return ((x - ones) & ~x & tops) != 0;
    };
    std::size_t plain = 0;  // the start of the run not appended yet
    for (std::size_t i = 0; i < json.size(); ++i) {
        // A word without either byte is skipped whole, 7 here and 1 by the loop. Otherwise one
        // byte is looked at and the window slides on by one. The last few bytes, too short for a
        // word, go singly; memcpy allows any alignment.
        if (i + 8 <= json.size()) {
            std::uint64_t w;
            std::memcpy(&w, json.data() + i, 8);
            if (!has(w, '<') && !has(w, '\xE2')) {
                i += 7;
                continue;
            }
        }
        const char c = json[i];
        if (c == '<') {
            out.append(json.substr(plain, i - plain));
            out += "\\u003c";
            plain = i + 1;
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            // Other characters that begin with E2, such as "…" (E2 80 A6), do not get here and
            // stay in the plain run.
            out.append(json.substr(plain, i - plain));
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            plain = i + 1;
        }
    }
    // `plain` may equal the size when the text ends in an escaped character; substr() then gives
    // an empty view and does not throw.
    out.append(json.substr(plain));
    return out;
}

void Page::add(const InventoryRecord& run) {
    ++runs_;
    if (!run.complete) ++incomplete_;
    problems_ += run.problems.size();
    // The map serves as a set: a name seen in many runs counts once, and a run without a name is
    // not counted.
    if (run.organization.name) organizations_[*run.organization.name] = true;
    const auto step = tracker_.next(static_cast<std::int64_t>(run.run), run);
    Machine& m = machines_[machine_key(run)];
    if (!m.history.empty()) m.history += ",";
    history_json(m.history, run, step);
    // One flag is kept per kind and drive, the latest replacing the earlier: "low_free" on C and
    // on D are two entries, "low_free" on C in two runs is one. Flags stay until html() even if a
    // later run does not raise them.
    for (const auto& f : step.flags) m.flags[f.kind + "\n" + f.drive.value_or("")] = f;
    latest_.add(run);
}

std::string Page::html(bool russian) {
    const auto latest = latest_.take();
    std::string data = "{";
    key(data, "language");
    data += russian ? "\"ru\"" : "\"en\"";
    key(data, "texts");
    texts_json(data, russian);
    key(data, "summary");
    data += "{";
    key(data, "machines");
    data += std::to_string(latest.size());
    key(data, "runs");
    data += std::to_string(runs_);
    key(data, "organizations");
    data += std::to_string(organizations_.size());
    key(data, "incomplete");
    data += std::to_string(incomplete_);
    key(data, "problems");
    data += std::to_string(problems_);
    data += "}";
    key(data, "machines");
    data += "[";
    for (std::size_t i = 0; i < latest.size(); ++i) {
        if (i > 0) data += ",\n";
        // The key must be the one machine_key() gave in add(); for another, operator[] would make
        // an empty machine and the history would be lost without an error.
        Machine& m = machines_[latest[i].machine];
        machine_json(data, latest[i], m.history, m.flags);
        // Frees the history just copied, so the full text is not held twice while `data` grows.
        m = Machine{};
    }
    data += "]";
    if (news_) {
        key(data, "news");
        news_json(data, *news_);
    }
    data += "}";
    const std::string& style = page_style();
    const std::string& script = page_script();
    std::string out;
    out.reserve(data.size() + style.size() + script.size() + 1024);
    out += "<!DOCTYPE html>\n<html lang=\"";
    out += russian ? "ru" : "en";
    out +=
        "\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src ";
    // With default-src 'none' the page may load nothing and run only what is hashed here. The JSON
    // block needs no hash, being data that the browser does not execute.
    out += hash_source(style) + "; script-src " + hash_source(script);
    out +=
        "; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += page_text(u"Inventory", russian);
    out += "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
    out += "<script type=\"application/json\" id=\"inventory-data\">";
    out += page_json_escaped(data);
    out += "</script>\n<script>" + script + "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace kadmar
