/*
 * Turns stored history values into words by branching on a flag's kind or a change's field. Values
 * come in as optional texts: sizes are parsed to integers and worded in their unit, and a size
 * that does not parse is shown as it stands, so odd input still gives words. Titles are looked up
 * in one static table by group and name. Nothing is kept between calls; the language is asked for
 * each time, so the functions may be called in any order.
 */
#include "inventory/history_words.h"

#include <charconv>

#include "base/messages.h"

namespace kadmar::history {
namespace {

// Counted in KB, the unit size_words takes: 1,024 KB to a megabyte, 1,048,576 KB to a gigabyte.
constexpr std::uint64_t kMb = 1024, kGb = 1024 * 1024;

bool russian() {
    return messages_language() == Language::Russian;
}

// The whole text must be one unsigned figure that fits 64 bits. An empty text, a sign, a space, a
// unit after the digits ("512 MB") or an overflow gives nothing, and size_or_shown then falls back
// to the text itself.
std::optional<std::uint64_t> number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return v;
}

Text shown(const std::optional<std::string>& v) {
    return v ? from_utf8_escaped(*v) : tr(u"not known");
}

// Takes KB. A value in bytes must be divided first, as change_words does, or it would show 1,024
// times too large.
Text size_or_shown(const std::optional<std::string>& v) {
    const auto kb = number(v);
    return kb ? size_words(*kb) : shown(v);
}

Text arrow(const Text& a, const Text& b) {
    return fill(u"%1 \u2192 %2", {a, b});
}

// "1920x1080" as people write it.
Text screen_words(const std::optional<std::string>& v) {
    if (!v) return tr(u"not known");
    const auto x = v->find('x');
    // Only the first x is replaced, and the two sides are not checked to be figures.
    if (x == std::string::npos) return shown(v);
    return from_utf8_escaped(v->substr(0, x)) + u" \u00d7 " + from_utf8_escaped(v->substr(x + 1));
}

// The reader's problem of a run cut short, for people: what its line number and wording tell.
Text problem_words(const std::optional<std::string>& problem) {
    if (!problem) return tr(u"cut short");
    const std::string_view p = *problem;
    // Matched literally against the reader's wording: if that wording changes, these must change
    // with it, or people get only the general "cut short".
    static constexpr std::string_view kLine = "line ", kEnds = "the input ends at line ";
    auto digits = [](std::string_view s) {
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
        return s.substr(0, n);
    };
    if (p.starts_with(kEnds))
        return fill(tr(u"the file ends at line %1 before this run's closing rule"),
                    {from_utf8(digits(p.substr(kEnds.size())))});
    if (p.starts_with(kLine)) {
        const auto n = digits(p.substr(kLine.size()));
        const auto rest = p.substr(kLine.size() + n.size());
        if (!n.empty() && rest.starts_with(": a new run begins before"))
            return fill(tr(u"line %1: the next run began before this one's closing rule"),
                        {from_utf8(n)});
        if (!n.empty()) return fill(tr(u"line %1 is not as a report writes it"), {from_utf8(n)});
    }
    return tr(u"cut short");
}

// The same name may stand in both groups under different titles, as drive_gone does. A kind or
// field without a row is shown by its bare name, untranslated.
constexpr Title kTitles[] = {
    {"kinds.low_free", u"Little free space"},
    {"kinds.memory_decreased", u"Memory decreased"},
    {"kinds.drive_gone", u"A drive gone"},
    {"kinds.os_changed", u"OS changed"},
    {"kinds.shared_name", u"Two machines, one name"},
    {"kinds.not_seen", u"Not seen lately"},
    {"kinds.incomplete", u"Run not complete"},
    {"kinds.disk_unhealthy", u"A disk not healthy"},
    {"kinds.placeholder_uuid", u"Firmware UUID is a placeholder"},
    {"kinds.cloned_image", u"Cloned image"},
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
    {"fields.disk_added", u"Disk added"},
    {"fields.disk_removed", u"Disk removed"},
    {"fields.disk_replaced", u"Disk replaced"},
    {"fields.volume_size", u"Volume size"},
    {"fields.memory_module_added", u"Memory module added"},
    {"fields.memory_module_removed", u"Memory module removed"},
    {"fields.monitor_connected", u"Monitor connected"},
    {"fields.monitor_gone", u"Monitor gone"},
    {"fields.adapter_changed", u"Adapter's MAC changed"},
    {"fields.bios_updated", u"BIOS updated"},
    {"fields.os_edition", u"OS edition"},
    {"fields.renamed", u"Renamed"},
    {"fields.reinstalled", u"Reinstalled"},
    {"fields.software_installed", u"Program installed"},
    {"fields.software_removed", u"Program removed"},
    {"fields.software_upgraded", u"Program upgraded"},
};

Text title(std::string_view group, std::string_view name) {
    for (const auto& t : kTitles) {
        const std::string_view n(t.name);
        // Comparing the lengths keeps a name from matching a longer one: "os" in "fields" needs 6
        // + 1 + 2 = 9 characters, which "fields.os" has and "fields.os_edition" has not.
        if (n.size() == group.size() + 1 + name.size() && n.starts_with(group) &&
            n.substr(group.size() + 1) == name)
            return tr(t.msgid);
    }
    return from_utf8_escaped(name);
}

}  // namespace

// A view of the static table, valid as long as the program runs.
std::span<const Title> titles() {
    return kTitles;
}

Text kind_title(std::string_view kind) {
    return title("kinds", kind);
}

Text field_title(std::string_view field) {
    return title("fields", field);
}

Text figure_words(std::uint64_t n) {
    return grouped(n, russian() ? u"\u00a0" : u",");
}

Text size_words(std::uint64_t kb) {
    if (kb >= kGb) {
        // Tenths of a GB, rounded to the nearest in integers: 8,323,072 KB gives 83,755,008 /
        // 1,048,576 = 79, shown as 7.9. A zero tenth is left off, so 8,388,608 KB reads "8 GB".
        const std::uint64_t tenths = (kb * 10 + kGb / 2) / kGb;
        Text t = figure_words(tenths / 10);
        if (tenths % 10) t += (russian() ? u"," : u".") + decimal(tenths % 10);
        return fill(tr(u"%1 GB"), {t});
    }
    // Whole megabytes, rounded to the nearest: 1,536 KB reads 2 MB, 1,535 KB reads 1 MB.
    if (kb >= kMb) return fill(tr(u"%1 MB"), {figure_words((kb + kMb / 2) / kMb)});
    return fill(tr(u"%1 KB"), {figure_words(kb)});
}

// What `before` and `after` hold depends on the kind: a size in KB, a count, a health or an id. A
// kind with no branch here is shown as a plain before and after.
Text flag_words(std::string_view kind, const std::optional<std::string>& before,
                const std::optional<std::string>& after) {
    if (kind == kLowFree) {
        // Near the threshold in whole megabytes, never rounded up past it.
        const auto kb = number(after);
        if (!kb) return fill(tr(u"%1 free"), {shown(after)});
        // Below 10 GB the megabytes are cut, not rounded: 2,097,151 KB reads 2,047 MB, where
        // size_words would say 2 GB.
        return fill(tr(u"%1 free"), {*kb < 10 * kGb ? fill(tr(u"%1 MB"), {figure_words(*kb / kMb)})
                                                    : size_words(*kb)});
    }
    if (kind == kMemoryDecreased) return arrow(size_or_shown(before), size_or_shown(after));
    if (kind == kOsChanged) return arrow(shown(before), shown(after));
    if (kind == kDriveGone)
        return before ? fill(tr(u"file system %1"), {shown(before)}) : tr(u"its file system unknown");
    if (kind == kSharedName)
        return fill(tr(u"facts of two machines alternate: %1 / %2"), {shown(before), shown(after)});
    if (kind == kNotSeen) {
        // The count both picks the plural form and is printed; a text that is no figure counts as
        // 0.
        const auto n = static_cast<std::int64_t>(number(after).value_or(0));
        return fill(trn(u"not in the last %1 import of its file",
                        u"not in the last %1 imports of its file", n),
                    {decimal(n)});
    }
    if (kind == kIncomplete) return problem_words(after);
    // An absent health is not equal to "failing", so it reads as health not known.
    if (kind == kDiskUnhealthy)
        return after == "failing" ? tr(u"the disk reports it is failing")
                                  : fill(tr(u"health: %1"), {shown(after)});
    if (kind == kClonedImage)
        return fill(tr(u"installation id %1 is on machines of different hardware"),
                    {shown(after)});
    if (kind == kPlaceholderUuid)
        return fill(tr(u"the firmware UUID %1 is a placeholder"), {shown(after)});
    return arrow(shown(before), shown(after));
}

Text change_words(std::string_view field, const std::optional<std::string>& before,
                  const std::optional<std::string>& after) {
    // The fields with a unit or format of their own come before the one-sided tests below. An
    // unknown earlier figure thus shows as "not known → 8 GB", not as an item that has just come.
    if (field == "physical_total_kb" || field == "virtual_total_kb")
        return arrow(size_or_shown(before), size_or_shown(after));
    if (field == "screen") return arrow(screen_words(before), screen_words(after));
    if (field == "drive_added") return after ? from_utf8_escaped(*after) : Text();
    if (field == "drive_gone") return before ? from_utf8_escaped(*before) : Text();
    // These fields are stored in bytes, so they are rounded to KB before size_words:
    // 17,179,869,184 bytes become 16,777,216 KB, "16 GB".
    auto bytes = [](const std::optional<std::string>& v) {
        const auto b = number(v);
        return b ? size_words((*b + 512) / 1024) : shown(v);
    };
    if (field == "volume_size") return arrow(bytes(before), bytes(after));
    if (field == "memory_module_added") return bytes(after);
    if (field == "memory_module_removed") return bytes(before);
    // An item come or gone: what is known of it.
    if (!before && after) return from_utf8_escaped(*after);
    if (before && !after) return from_utf8_escaped(*before);
    // Here both sides are present or both absent. An empty text is a known value with nothing in
    // it, worded "none"; an absent one is "not known".
    auto or_none = [](const std::optional<std::string>& v) {
        return v && v->empty() ? tr(u"none") : shown(v);
    };
    return arrow(or_none(before), or_none(after));
}

}  // namespace kadmar::history
