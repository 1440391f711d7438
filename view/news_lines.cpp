/*
 * Parses the time that bounds a digest, converts it to the store's form, and writes the digest
 * itself. A time goes from text to its parts, then to seconds, then to a UTC string; one given
 * without an offset needs it filled in before the second step, or it counts as UTC. The digest
 * takes a finished PageNews and writes it as translated lines or as JSON with the raw values.
 */
#include "view/news_lines.h"

#include <charconv>
#include <cstdio>

#include "base/civil_date.h"
#include "base/messages.h"
#include "inventory/json.h"

namespace kadmar {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

Text word(std::string_view group, const std::string& name) {
    // The page's table joins group and name by a dot, as in "kinds.low_free". A name missing there
    // is shown as stored, so a new kind still gives a readable line.
    const char16_t* msgid = page_word(std::string(group) + "." + name);
    return msgid ? tr(msgid) : from_utf8(name);
}

// Kilobytes for a person: megabytes below a gigabyte, else gigabytes to a tenth.
Text size_text(std::uint64_t kb) {
    const bool russian = messages_language() == Language::Russian;
    const TextView group = russian ? u"\u00a0" : u",";
    // Half a unit added before the division rounds to the nearest: 524000 KB gives 524512 / 1024,
    // so 512 MB.
    if (kb < 1024 * 1024) return grouped((kb + 512) / 1024, group) + u" " + tr(u"MB");
    // Counting in tenths keeps to whole numbers: 16651000 KB gives 159, shown as 15.9 GB, while
    // 8388608 KB gives 80, shown as 8 GB without a fraction.
    const std::uint64_t tenths = (kb * 10 + 512 * 1024) / (1024 * 1024);
    Text out = grouped(tenths / 10, group);
    if (tenths % 10 != 0) out += (russian ? u"," : u".") + decimal(tenths % 10);
    return out + u" " + tr(u"GB");
}

Text value_text(const std::string& field, const std::optional<std::string>& v) {
    if (!v) return tr(u"none");
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    // A figure only when the digits run to the very end and fit 64 bits; other text, an empty one
    // too, is not taken for a size.
    const bool figure = ec == std::errc() && end == v->data() + v->size();
    if (figure && ends_with(field, "_kb")) return size_text(n);
    if (figure && ends_with(field, "_bytes")) return size_text(n / 1024);
    if (field == "screen")
        if (const auto x = v->find('x'); x != std::string::npos)
            return from_utf8(v->substr(0, x)) + u" × " + from_utf8(v->substr(x + 1));
    return from_utf8(*v);
}

Text machine_text(const PageNews::Run& r) {
    // An empty name counts as none, so the line starts with something to read even when the run
    // names no machine.
    if (r.computer_name && !r.computer_name->empty()) return from_utf8(*r.computer_name);
    if (r.computer && !r.computer->empty()) return from_utf8(*r.computer);
    return u"?";
}

Text flag_text(const history::Flag& f) {
    Text out = word("kinds", f.kind);
    if (f.drive) out += u" (" + from_utf8(*f.drive) + u")";
    if (!f.detail.empty()) out += u": " + from_utf8(f.detail);
    return out;
}

void run_json(JsonObject& o, const char* item, const PageNews::Run& r) {
    o.key("item").string(item);
    o.key("run").number(r.run);
    o.field("computer", r.computer);
    o.field("computer_name", r.computer_name);
    o.field("organization", r.organization);
}

void flag_json(JsonObject& o, const history::Flag& f) {
    o.key("kind").string(f.kind);
    o.field("drive", f.drive);
    o.key("detail").string(f.detail);
}

// One JSON object per item, the values as stored, the run by its id in the store.
void write_jsonl(std::string& out, const PageNews& news) {
    JsonWriter w(out);
    auto line = [&](const char* item, const PageNews::Run& r, auto&& rest) {
        {
            // The block around it closes the object before the line break is written, which gives
            // one whole object per line.
            JsonObject o(w);
            run_json(o, item, r);
            rest(o);
        }
        w.put('\n');
    };
    for (const auto& r : news.new_machines) line("new_machine", r, [](JsonObject&) {});
    for (const auto& [r, c] : news.changes)
        line("change", r, [&](JsonObject& o) {
            o.key("field").string(c.field);
            o.field("drive", c.drive);
            o.field("before", c.before);
            o.field("after", c.after);
        });
    for (const auto& [r, f] : news.flags)
        line("flag", r, [&](JsonObject& o) { flag_json(o, f); });
    for (const auto& [r, f] : news.unseen)
        line("not_seen", r, [&](JsonObject& o) { flag_json(o, f); });
}

}  // namespace

std::optional<SinceTime> parse_since(TextView text) {
    const std::string s = to_utf8(text);
    std::size_t at = 0;
    // Takes exactly that many digits at the cursor and moves past them; on failure the cursor
    // stays, though out may already have changed.
    auto number = [&](std::size_t digits, int& out) {
        if (at + digits > s.size()) return false;
        out = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = s[at + i];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        at += digits;
        return true;
    };
    auto sign = [&](char c) {
        if (at < s.size() && s[at] == c) return ++at, true;
        return false;
    };
    SinceTime t;
    if (!number(4, t.year) || !sign('-') || !number(2, t.month) || !sign('-') ||
        !number(2, t.day))
        return std::nullopt;
    if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
        ++at;
        if (!number(2, t.hour) || !sign(':') || !number(2, t.minute)) return std::nullopt;
        // A second colon commits to seconds: a time of "10:17" passes, "10:17:" does not.
        if (sign(':') && !number(2, t.second)) return std::nullopt;
        if (sign('Z')) {
            t.offset_minutes = 0;
        } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
            const int east = s[at++] == '+' ? 1 : -1;
            int h = 0, m = 0;
            if (!number(2, h) || !sign(':') || !number(2, m) || h > 14 || m > 59)
                return std::nullopt;
            // "+03:00" gives 180 and "-05:30" gives -330.
            t.offset_minutes = east * (h * 60 + m);
        }
    }
    if (at != s.size()) return std::nullopt;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    // The month is checked before it indexes kDays, where February has 29 days; the leap test then
    // refuses 29 February in years such as 2027 or 1900.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] ||
        (t.month == 2 && t.day == 29 && !leap) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::int64_t since_epoch(const SinceTime& t) {
    const std::int64_t days =
        days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    // The offset east is taken away to reach UTC: 09:00 with 180 minutes becomes 06:00.
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second -
           std::int64_t{t.offset_minutes.value_or(0)} * 60;
}

std::string store_time(std::int64_t epoch_seconds) {
    std::int64_t days = epoch_seconds / 86400, secs = epoch_seconds % 86400;
    // Division rounds toward zero, so a moment before 1970 leaves a negative rest: -1 gives day 0
    // and -1 seconds, turned here into day -1 and 86399 seconds, which is 1969-12-31T23:59:59.
    if (secs < 0) secs += 86400, --days;
    const CivilDate date = civil_from_days(days);
    char out[64];
    std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%02lld:%02lld:%02lld+00:00",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    return out;
}

std::string digest_lines(const PageNews& news, bool jsonl) {
    std::string out;
    if (jsonl) {
        write_jsonl(out, news);
        return out;
    }
    Text text;
    for (const auto& r : news.new_machines)
        text += (r.organization && !r.organization->empty()
                     ? fill(tr(u"%1: new machine (%2)"),
                            {machine_text(r), from_utf8(*r.organization)})
                     : fill(tr(u"%1: new machine"), {machine_text(r)})) +
                u"\n";
    for (const auto& [r, c] : news.changes) {
        text += machine_text(r) + u": " + word("fields", c.field);
        if (c.drive) text += u" " + from_utf8(*c.drive);
        // A drive added or gone with no file system to say: the word says it all.
        if (c.before || c.after)
            text += u": " + value_text(c.field, c.before) + u" → " + value_text(c.field, c.after);
        text += u"\n";
    }
    // Both lists hold flags and share one wording; their order here is the order of the lines.
    for (const auto& list : {&news.flags, &news.unseen})
        for (const auto& [r, f] : *list) text += machine_text(r) + u": " + flag_text(f) + u"\n";
    return to_utf8(text);
}

}  // namespace kadmar
