/*
 * Builds one HTML page, with its data, style and script inside, from the runs it is fed. add takes
 * a run at a time: it counts it, asks the tracker what changed, writes that into the machine's
 * history as JSON at once, and keeps flags and software lists by machine. html takes the latest
 * run of each machine, joins it with what was kept under the same machine key, and writes rows,
 * software lists, news and network as one JSON object. It gives up the per-machine state as it
 * writes, so it comes after the last add and is called once.
 */
#include "view/page.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/messages.h"
#include "base/text.h"
#include "inventory/byte_words.h"
#include "inventory/facts_line.h"
#include "inventory/json.h"
#include "inventory/json_read.h"
#include "inventory/last_seen.h"
#include "inventory/sha256.h"
#include "inventory/windows_name.h"
#include "view/format.h"

namespace kadmar {
namespace {

// Writes a whole object into the slot it is given, be it a list's item or a key's value, and
// closes it on return.
void flag_json(JsonWriter& out, const history::Flag& f) {
    JsonObject o(out);
    o.key("kind").string(f.kind);
    o.field("drive", f.drive);
    o.key("detail").string(f.detail);
}

void change_json(JsonWriter& out, const history::Change& c) {
    JsonObject o(out);
    o.key("field").string(c.field);
    o.field("drive", c.drive);
    o.field("before", c.before);
    o.field("after", c.after);
}

// When the run was last seen, and by what: {"at":…,"from":"facts"|"stamp"|"import"} or null.
void seen_json(JsonObject& o, const InventoryRecord& r) {
    if (const auto seen = last_seen(r)) {
        // Closes at the end of this branch, before the caller writes its next key into o.
        JsonObject at(o.key("last_seen"));
        at.key("at").string(seen->at);
        at.key("from").string(last_seen_from_name(seen->from));
    } else {
        o.key("last_seen").put("null");
    }
}

// One run of a machine's history: when, whether whole, and what changed from its previous run.
void history_json(JsonWriter& out, const InventoryRecord& r, const history::Tracker::Step& s) {
    JsonObject o(out);
    o.key("run").number(r.run);
    o.field("stamped_at", r.stamped_at);
    seen_json(o, r);
    o.key("complete").boolean(r.complete);
    // Tells a run that had nothing to be compared with from one that was compared and showed no
    // change; the list of changes may be empty for both.
    o.key("first").boolean(!s.previous);
    JsonArray changes(o.key("changes"));
    for (const auto& c : s.changes) change_json(changes.item(), c);
}

// The name a machine goes by on the page: the platform's computer name where it knows one.
const std::optional<std::string>& shown_computer(const std::optional<std::string>& computer,
                                                 const std::optional<std::string>& name) {
    // Returns one of the two arguments by reference, so the result lives no longer than they do.
    // The text "(Not Known)" counts as no name and gives way to computer.
    return name && *name != "(Not Known)" ? name : computer;
}

// The news's lists, each item a run and what it brought: {"run":…,…,"change"|"flag":{…}}.
template <class T, class Write>
void news_list(JsonObject& news, std::string_view name, const std::vector<T>& list, Write what) {
    JsonArray items(news.key(name));
    for (const auto& item : list) {
        JsonObject o(items.item());
        // A list holds either bare runs or pairs with the run first. The choice is made at compile
        // time, and the stated return type keeps the result a reference instead of a copy.
        const PageNews::Run& r = [&]() -> const PageNews::Run& {
            if constexpr (std::is_same_v<T, PageNews::Run>)
                return item;
            else
                return item.first;
        }();
        o.key("run").number(r.run);
        o.field("computer", shown_computer(r.computer, r.computer_name));
        o.field("organization", r.organization);
        what(o, item);
    }
}

void news_json(JsonWriter& out, const PageNews& n) {
    JsonObject o(out);
    o.key("imported_at").string(n.imported_at);
    json_list(o.key("sources"), n.sources);
    o.key("runs").number(n.runs);
    // A new machine has nothing to tell beyond its run, so its item gets no further key.
    news_list(o, "new_machines", n.new_machines, [](JsonObject&, const PageNews::Run&) {});
    news_list(o, "changes", n.changes, [](JsonObject& item, const auto& c) {
        change_json(item.key("change"), c.second);
    });
    for (const auto& [name, list] : {std::pair{"flags", &n.flags}, std::pair{"unseen", &n.unseen}})
        news_list(o, name, *list, [](JsonObject& item, const auto& f) {
            flag_json(item.key("flag"), f.second);
        });
}

const JsonNode* member_of(const JsonNode* node, std::string_view name, JsonNode::Kind kind) {
    // A null node, a missing member and a member of another kind all give null, so callers have
    // one pointer to test.
    const JsonNode* m = node ? node->member(name) : nullptr;
    return m && m->kind == kind ? m : nullptr;
}

// Names the page writes as keys unescaped: a facts object's own members, a list's hash.
bool plain_name(std::string_view name) {
    // The set has no quote, backslash or control character, so a name that passes reads the same
    // in JSON without escaping.
    return !name.empty() && name.size() <= 64 &&
           name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
               std::string_view::npos;
}

// The hash a facts object names its software list by: its own, else that of the list's text.
std::optional<std::string> software_hash(const JsonNode& facts) {
    // A stated hash counts only if it passes plain_name, as it becomes a key of the page's
    // "software" object. Otherwise the list's text is hashed, and facts with neither give nothing.
    if (const auto* sha = member_of(&facts, "software_sha256", JsonNode::Kind::String))
        if (plain_name(sha->text)) return sha->text;
    if (const auto* list = member_of(&facts, "software", JsonNode::Kind::Array))
        return sha256_hex(json_text(*list));
    return std::nullopt;
}

// A machine's facts as the page shows them: the object as written but its software list, which
// is named by its hash (the lists are written once each, after the machines); nothing for facts
// that are no object.
template <class Lists>
void facts_json(JsonWriter& out, const std::optional<std::string>& facts, const Lists& software,
                std::map<std::string, bool>& shown) {
    const auto node = facts ? read_json(*facts) : std::nullopt;
    if (!node || node->kind != JsonNode::Kind::Object) {
        out.put("null");
        return;
    }
    JsonObject o(out);
    // Both software members are left out, since "software" is written below with the hash as its
    // value and must not appear twice. Members whose names fail plain_name are dropped.
    for (const auto& [name, value] : node->members)
        if (name != "software" && name != "software_sha256" && plain_name(name))
            o.key(name).put(json_text(value));
    const auto sha = software_hash(*node);
    // The hash is written only if its list is held, and marked in shown so that html writes the
    // list too; otherwise the row would name a list that the page does not have.
    if (sha && software.count(*sha)) {
        o.key("software").string(*sha);
        shown[*sha] = true;
    } else {
        o.key("software").put("null");
    }
}

// The latest run of a machine as its row and detail show it.
template <class Lists>
void machine_json(JsonWriter& out, const LatestRun& l, const std::string& history,
                  const std::vector<history::Flag>& flags, const Lists& software,
                  std::map<std::string, bool>& shown) {
    const InventoryRecord& r = l.record;
    const auto& o = r.organization;
    const auto& s = r.system;
    JsonObject m(out);
    m.key("run").number(r.run);
    m.field("organization", o.name);
    m.field("inn", o.inn);
    m.field("computer", shown_computer(s.computer, s.computer_name));
    m.field("os", s.os);
    m.field("os_name", s.os ? windows_name(*s.os, r.facts) : std::nullopt);
    m.field("processor", s.processor);
    m.field("memory_kb", s.physical_total_kb);
    if (s.screen)
        m.key("screen").string(std::to_string(s.screen->width) + " × " +
                               std::to_string(s.screen->height));
    else
        m.key("screen").put("null");
    m.field("local_ip", s.local_ip);
    {
        // The block closes the array before the next key is written; the one around the flags does
        // the same.
        JsonArray drives(m.key("drives"));
        for (const auto& d : r.drives) json_drive(drives.item(), d);
    }
    // Null means that the run has no host list, 0 that it has one with nothing in it.
    if (r.hosts)
        m.key("hosts").number(r.hosts->size());
    else
        m.key("hosts").put("null");
    m.key("runs_seen").number(l.runs_seen);
    m.field("stamped_at", r.stamped_at);
    seen_json(m, r);
    m.key("complete").boolean(r.complete);
    {
        JsonArray list(m.key("flags"));
        for (const auto& f : flags) flag_json(list.item(), f);
    }
    facts_json(m.key("facts"), r.facts, software, shown);
    JsonWriter& h = m.key("history");
    // history is a bare row of objects with commas between, as add left it, so only the brackets
    // are missing.
    h.put('[');
    h.put(history);  // the runs' objects, written as they were read
    h.put(']');
}

// The page's texts, by the names its script knows them by ("kinds.x": a flag's kind, "fields.x":
// a change's field); in the catalogue with their Russian. A text with a count has its plural
// key, and the page gets its language's forms as a list, in the catalogue's order.
struct PageText {
    const char* name;
    const char16_t* text;
    // Set for texts with a count; it makes texts_json write a list of forms in place of a single
    // string.
    const char16_t* plural = nullptr;
};
// Entries of one group must stand together: texts_json opens an object when the prefix changes and
// closes it at the next change, so a group split in two would give its key twice. The digest looks
// up its words for fields and kinds here as well, through page_word.
constexpr PageText kPageTexts[] = {
    {"title", u"Inventory"},
    {"counted.machines", u"machine", u"machines"},
    {"counted.runs", u"run", u"runs"},
    {"counted.organizations", u"organization", u"organizations"},
    {"counted.incomplete", u"incomplete run", u"incomplete runs"},
    {"counted.problems", u"problem", u"problems"},
    {"counted.news_runs", u"%1 run", u"%1 runs"},
    {"counted.unchanged", u"…and %1 run without change", u"…and %1 runs without change"},
    {"counted.on_machines", u"on %1 machine", u"on %1 machines"},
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
    {"last_seen", u"Last seen"},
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
    {"show_all", u"show every run"},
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
    {"news_from", u"from"},
    {"new_machines", u"New machines"},
    {"news_changes", u"Changes"},
    {"news_flags", u"Flags raised"},
    {"unseen", u"Machines not seen lately"},
    {"none", u"none"},
    {"network_title", u"Addresses on the network"},
    {"machines_view", u"Machines"},
    {"software_title", u"Software"},
    {"software_filter", u"Filter: program, version, publisher…"},
    {"program", u"Program"},
    {"versions", u"Versions"},
    {"version", u"Version"},
    {"publisher", u"Publisher"},
    {"no_software", u"No software list"},
    {"hardware", u"Hardware"},
    {"model", u"Model"},
    {"uuid", u"UUID"},
    {"board", u"Board"},
    {"bios", u"Firmware"},
    {"disks_title", u"Physical disks"},
    {"size", u"Size"},
    {"kind", u"Kind"},
    {"health", u"Health"},
    {"health_values.ok", u"good"},
    {"health_values.failing", u"failing"},
    {"ssd", u"SSD"},
    {"hdd", u"HDD"},
    {"memory_title", u"Memory modules"},
    {"slot", u"Slot"},
    {"speed", u"Speed"},
    {"maker", u"Maker"},
    {"mts", u"MT/s"},
    {"monitors_title", u"Monitors"},
    {"resolution", u"Resolution"},
    {"made", u"Made"},
    {"adapters_title", u"Network adapters"},
    {"name_adapter", u"Adapter"},
    {"mac", u"MAC address"},
    {"addresses", u"Addresses"},
    {"adapter_kinds.wired", u"wired"},
    {"adapter_kinds.wireless", u"wireless"},
    {"adapter_kinds.virtual", u"virtual"},
    {"adapter_kinds.USB", u"USB"},
    {"mbps", u"Mbit/s"},
    {"drive_types.0", u"unknown"},
    {"drive_types.1", u"removable"},
    {"drive_types.2", u"fixed"},
    {"drive_types.3", u"network"},
    {"drive_types.4", u"CD"},
    {"drive_types.5", u"RAM disk"},
    {"seen.facts", u"by its facts"},
    {"seen.stamp", u"by its stamp"},
    {"seen.import", u"imported"},
    {"kinds.low_free", u"Less than 5 GB free"},
    {"kinds.memory_decreased", u"Memory decreased"},
    {"kinds.drive_gone", u"A drive gone"},
    {"kinds.os_changed", u"OS changed"},
    {"kinds.shared_name", u"Two machines, one name"},
    {"kinds.not_seen", u"Not seen lately"},
    {"kinds.incomplete", u"Run not complete"},
    {"kinds.unknown_device", u"Unknown device on the network"},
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
    {"network.address", u"IP address"},
    {"network.name", u"DNS name"},
    {"network.netbios", u"NetBIOS name"},
    {"network.workgroup", u"Workgroup"},
    {"network.mac", u"MAC address"},
    {"network.maker", u"MAC maker"},
    {"network.first_seen", u"First seen"},
    {"network.last_seen", u"Last seen"},
    {"network.seen_by", u"Seen by"},
    {"network.inventoried", u"Inventoried"},
    {"network.run", u"Run no."},
    {"network.yes", u"yes"},
    {"network.no", u"no"},
};

std::string page_text(const char16_t* msgid, bool russian) {
    // The first catalogue entry with this text and a Russian form wins; without one the text
    // itself is shown, so a missing translation leaves no gap.
    if (russian)
        for (const auto& e : catalogue())
            if (std::u16string_view(e.msgid) == msgid && e.russian[0]) return to_utf8(e.russian[0]);
    return to_utf8(msgid);
}

// A text with a count: its forms in the page's language, as the catalogue orders them.
void page_forms(JsonWriter& out, const PageText& t, bool russian) {
    const Language language = russian ? Language::Russian : Language::English;
    std::vector<std::string> forms;
    // All forms start as the plural and the first is then replaced by the singular, so two forms
    // give "machine", "machines". For Russian the catalogue's forms overwrite these one by one,
    // and a form it lacks keeps the text set here. There must be at least one form, as forms[0] is
    // written without a check.
    for (int n = 0; n < plural_forms(language); ++n) forms.push_back(to_utf8(t.plural));
    forms[0] = to_utf8(t.text);
    if (russian)
        for (const auto& e : catalogue())
            if (e.msgid_plural && std::u16string_view(e.msgid) == t.text) {
                for (int n = 0; n < plural_forms(language); ++n)
                    if (e.russian[n]) forms[static_cast<std::size_t>(n)] = to_utf8(e.russian[n]);
                break;
            }
    json_list(out, forms);
}

// {"title":"…",…,"kinds":{…},"fields":{…}} in the page's language.
void texts_json(JsonWriter& out, bool russian) {
    JsonObject top(out);
    std::string_view group;  // the nested object open, if any
    // Declared after top, so it is destroyed, and thereby closed, before it; the braces would not
    // nest otherwise.
    std::optional<JsonObject> nested;
    for (const auto& t : kPageTexts) {
        const std::string_view name(t.name);
        const auto dot = name.find('.');
        // "kinds.low_free" gives the group "kinds" and the key "low_free"; a name without a dot
        // has an empty group and goes straight into top.
        const std::string_view in = dot == std::string_view::npos ? "" : name.substr(0, dot);
        if (in != group) {
            // The open group has to close before top takes another key. A name without a group
            // closes it as well and opens none.
            nested.reset();
            if (!in.empty()) nested.emplace(top.key(in));
            group = in;
        }
        // Hides the parameter of the same name: this is the writer placed after the key, in the
        // nested object if one is open, else in top.
        JsonWriter& out =
            (nested ? *nested : top).key(name.substr(dot == std::string_view::npos ? 0 : dot + 1));
        if (t.plural)
            page_forms(out, t, russian);
        else
            out.string(page_text(t.text, russian));
    }
}

}  // namespace

const char16_t* page_word(std::string_view name) {
    // Compares the full dotted name and gives the text untranslated, so the caller has to look up
    // its translation; null for a name not in the table.
    for (const auto& t : kPageTexts)
        if (name == t.name) return t.text;
    return nullptr;
}

namespace {

std::string hash_source(const std::string& text) {
    // The form a Content-Security-Policy expects: base64 of the raw digest, with the single quotes
    // as part of the syntax.
    const auto h = sha256(text);
    return "'sha256-" + base64(h.data(), h.size()) + "'";
}

}  // namespace

// Makes JSON fit to stand inside a script element, which a closing tag within a string would end
// early. JSON has "<" only inside strings, so the escape reads back as the same character. For
// "a<b" the loop copies "a", adds the escape and sets plain to 2, and the last append copies "b".
std::string page_json_escaped(std::string_view json) {
    std::string out;
    out.reserve(json.size() + json.size() / 16);
    // Only "<" and the first byte of U+2028 and U+2029 stop the copy: the runs between them,
    // looked at eight bytes at a time, are appended whole.
    std::size_t plain = 0;  // the start of the run not appended yet
    for (std::size_t i = 0; i < json.size(); ++i) {
        // The load reads eight bytes, so it is tried only while that many are left; the last few
        // are looked at one by one.
        if (i + 8 <= json.size()) {
            const std::uint64_t w = byte_words::at(json.data() + i);
            if ((byte_words::equal(w, '<') | byte_words::equal(w, '\xE2')) == 0) {
                // Seven here and one from the loop's own step make eight.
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
            out.append(json.substr(plain, i - plain));
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Passes the other two bytes of the sequence, so that plain lands just behind it.
            // Other characters that begin with the same byte, such as an arrow, match no branch
            // and stay in the run.
            i += 2;
            plain = i + 1;
        }
    }
    out.append(json.substr(plain));
    return out;
}

// Notes the software list a machine's run carried and keeps each distinct list once, shared
// between machines by its hash. holders counts the machines that have the hash among theirs, so a
// text must not be erased while it is above 0. Facts without a list change nothing.
void Page::keep_software(Machine& m, std::string_view facts) {
    const auto node = read_json(facts);
    if (!node) return;
    const auto* list = member_of(&*node, "software", JsonNode::Kind::Array);
    const auto sha = software_hash(*node);
    if (!list || !sha) return;
    // The most recent last; a list held again moves there.
    if (const auto at = std::find(m.software.begin(), m.software.end(), *sha);
        at != m.software.end()) {
        // This machine is already among the holders, so only the place changes: with a, b, c held,
        // a repeat of a leaves b, c, a.
        std::rotate(at, at + 1, m.software.end());
        return;
    }
    constexpr std::size_t kListsHeld = 8;
    // The oldest list makes room before the new one comes in, and its text goes only if no other
    // machine holds it. More than one is kept because the latest run by its stamp need not be the
    // last one read, and its row can name only a list still held.
    if (m.software.size() == kListsHeld) {
        const auto held = software_.find(m.software.front());
        if (held != software_.end() && --held->second.holders == 0) software_.erase(held);
        m.software.erase(m.software.begin());
    }
    m.software.push_back(*sha);
    SoftwareList& kept = software_[*sha];
    // A count above 0 before the step means that another machine brought this list and its text is
    // already written; from 0 it is written below.
    if (kept.holders++) return;
    std::string out;
    {
        JsonWriter w(out);
        JsonArray items(w);
        // Each program becomes an array in the fixed order name, version, publisher, which saves
        // repeating the keys. A member that is missing or no string becomes null, so the places
        // hold: ["X",null,"Y"].
        for (const JsonNode& item : list->items) {
            JsonArray fields(items.item());
            for (const char* name : {"name", "version", "publisher"}) {
                const auto* v = member_of(&item, name, JsonNode::Kind::String);
                if (v)
                    fields.item().string(v->text);
                else
                    fields.item().put("null");
            }
        }
    }
    kept.text = std::move(out);
}

void Page::add(const InventoryRecord& run, std::size_t imports_since) {
    ++runs_;
    if (!run.complete) ++incomplete_;
    problems_ += run.problems.size();
    // Serves as a set: html takes only its size, the number of distinct names.
    if (run.organization.name) organizations_[*run.organization.name] = true;
    // The step tells what changed from the machine's previous run, so the order in which runs are
    // added decides what the history says.
    const auto step = tracker_.next(static_cast<std::int64_t>(run.run), run);
    // The same key that LatestRun carries as machine, by which html finds this entry again.
    Machine& m = machines_[machine_key(run)];
    {
        JsonWriter out(m.history);
        // A comma goes before each run but the machine's first, which leaves the history ready to
        // be put between brackets.
        if (!m.history.empty()) out.put(',');
        history_json(out, run, step);
    }
    for (auto& f : step.flags) {
        // A state is filed under the number of its run and counts for that run alone. An event
        // outlives its run: the last one read for a kind and drive replaces the one before,
        // together with its count of imports since. The line break in the key parts kind from
        // drive.
        if (history::lasting_of(f.kind) == history::Lasting::State)
            m.states[run.run].push_back(std::move(f));
        else
            m.events[f.kind + "\n" + f.drive.value_or("")] = {std::move(f), imports_since};
    }
    // A plain search spares parsing facts that hold no list; it finds the member only when spelled
    // like this, with no blanks.
    if (run.facts && run.facts->find("\"software\":[") != std::string::npos)
        keep_software(m, *run.facts);
    latest_.add(run);
    // The network part gets the machine under the same name that its row shows.
    network_.add(run, shown_computer(run.system.computer, run.system.computer_name));
}

std::string Page::html(bool russian) {
    const auto latest = latest_.take();
    std::string data;
    {
        JsonWriter out(data);
        JsonObject o(out);
        o.key("language").string(russian ? "ru" : "en");
        texts_json(o.key("texts"), russian);
        {
            JsonObject summary(o.key("summary"));
            summary.key("machines").number(latest.size());
            summary.key("runs").number(runs_);
            summary.key("organizations").number(organizations_.size());
            summary.key("incomplete").number(incomplete_);
            summary.key("problems").number(problems_);
        }
        std::map<std::string, bool> lists_shown;  // the software lists the machines name
        {
            JsonArray machines(o.key("machines"), ",\n");
            for (const auto& l : latest) {
                Machine& m = machines_[l.machine];
                // What the row shows: the states of its latest run, the events not aged out.
                std::vector<history::Flag> on_row;
                std::map<std::string, const history::Flag*> shown;
                // A state raised in some other run of the machine is left out, so the row speaks
                // of the run it shows.
                if (const auto it = m.states.find(l.record.run); it != m.states.end())
                    for (const auto& f : it->second)
                        shown[f.kind + "\n" + f.drive.value_or("")] = &f;
                // The map puts the flags in order of kind, then drive, and leaves one flag per
                // key.
                for (const auto& [key, event] : m.events)
                    if (history::on_row(history::Lasting::Event, false, event.second))
                        shown[key] = &event.first;
                // The pointers lead into m, so the flags are copied out before m is cleared below.
                for (const auto& [key, f] : shown) on_row.push_back(*f);
                machine_json(machines.item(), l, m.history, on_row, software_, lists_shown);
                // Frees the machine's history as soon as it is written, so the kept copies shrink
                // while the page's text grows. A second call would find nothing here.
                m = Machine{};
            }
        }
        {
            JsonObject lists(o.key("software"));
            // The machines above fill lists_shown, so this part has to follow them. The lookup
            // finds each hash, as facts_json marks only those that software_ holds.
            for (const auto& [sha, named] : lists_shown) lists.key(sha).put(software_.at(sha).text);
        }
        // Without news or network data the key is left out altogether, unlike the nulls written in
        // the rows.
        if (news_) news_json(o.key("news"), *news_);
        if (!network_.empty()) network_.json(o.key("network"));
    }
    const std::string& style = page_style();
    const std::string& script = page_script();
    std::string out;
    out.reserve(data.size() + style.size() + script.size() + 1024);
    out += "<!DOCTYPE html>\n<html lang=\"";
    out += russian ? "ru" : "en";
    out +=
        "\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src ";
    // The browser applies only the style and script whose hashes stand here, so both must be
    // written below byte for byte as hashed; even a line break added inside their tags would stop
    // them.
    out += hash_source(style) + "; script-src " + hash_source(script);
    out +=
        "; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += page_text(u"Inventory", russian);
    out += "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
    out += "<script type=\"application/json\" id=\"inventory-data\">";
    // Escaped as a whole once finished, so nothing that writes into data has to care about the
    // element around it.
    out += page_json_escaped(data);
    out += "</script>\n<script>" + script + "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace kadmar
