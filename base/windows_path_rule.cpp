/*
 * Judges paths and folder permissions from values handed in, with no system calls and no state
 * kept between calls. One part reads a path's text for device names; the other walks an access
 * list in order, then turns the resulting yes or no answers, with the owners' SIDs, into decisions
 * about reparse points and store files. SIDs are compared as exact text, device names without
 * regard to case.
 */
#include "base/windows_path_rule.h"

#include <algorithm>
#include <array>

namespace kadmar {
namespace {

// Folds a to z only, so the outcome does not hang on a locale; the names compared with it are
// ASCII.
char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool same_letters(TextView a, TextView b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return upper(x) == upper(y); });
}

bool separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool starts_with_letters(TextView s, TextView prefix) {
    return s.size() >= prefix.size() && same_letters(s.substr(0, prefix.size()), prefix);
}

bool device_name(TextView name) {
    // The system reads "NUL.txt", "nul  " and "COM1 .log" as the device too.
    const auto stop = name.find_first_of(u".:");
    // With no dot or colon the whole name is the base.
    TextView base = name.substr(0, stop == TextView::npos ? name.size() : stop);
    while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
    for (const TextView d : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (same_letters(base, d)) return true;
    // Exactly four characters: "COM1" is a device, "COM10" is not.
    if (base.size() == 4 && (starts_with_letters(base, u"COM") || starts_with_letters(base, u"LPT"))) {
        const char16_t n = base[3];
        return (n >= u'0' && n <= u'9') || n == u'\u00B9' || n == u'\u00B2' || n == u'\u00B3';
    }
    return false;
}

bool trusted(TextView sid, TextView owner, TextView user) {
    // The system, the administrators, and the two people the rule trusts.
    return sid == u"S-1-5-18" || sid == u"S-1-5-32-544" || sid == owner || sid == user;
}

}  // namespace

bool names_device(TextView path) {
    if (path.size() >= 4 && separator(path[0]) && separator(path[1]) && path[2] == u'.' &&
        separator(path[3]))
        return true;
    if (path.size() >= 4 && separator(path[0]) && path[1] == u'?' && path[2] == u'?' &&
        separator(path[3]))
        return true;
    if (path.size() >= 4 && separator(path[0]) && separator(path[1]) && path[2] == u'?' &&
        separator(path[3])) {
        const TextView rest = path.substr(4);
        const bool drive = rest.size() >= 3 && rest[1] == u':' && separator(rest[2]) &&
                           upper(rest[0]) >= u'A' && upper(rest[0]) <= u'Z';
        // A drive or share in long form is not cleared here: it goes on to the check of its last
        // name, so \\?\C:\NUL still counts as a device.
        const bool share = rest.size() >= 4 && starts_with_letters(rest, u"UNC") && separator(rest[3]);
        if (!drive && !share) return true;
    }
    TextView name = path;
    // Blanks and dots at the end are dropped by the system before the name is looked at.
    while (!name.empty() && (name.back() == u' ' || name.back() == u'.')) name.remove_suffix(1);
    const auto slash = name.find_last_of(u"\\/");
    if (slash != TextView::npos) name.remove_prefix(slash + 1);
    // A drive prefix without a slash goes too: in "C:NUL" device_name would otherwise stop at the
    // colon and see only "C".
    if (name.size() >= 2 && name[1] == u':' && slash == TextView::npos) name.remove_prefix(2);
    return device_name(name);
}

// Returns at the first allow that gives an outsider one of the rights. An empty list that is not
// null grants nothing and yields false.
bool others_may_write(const std::vector<AccessEntry>& dacl, bool null_dacl, TextView owner,
                      TextView user, std::uint32_t rights) {
    if (null_dacl) return true;
    // What each trustee was denied so far, in the list's order.
    std::vector<std::pair<std::u16string, std::uint32_t>> denied;
    for (const auto& e : dacl) {
        if (e.inherit_only) continue;
        // Finds the trustee's denied mask or adds an empty one. The reference holds for this pass
        // only, as a later emplace_back may move the elements.
        std::uint32_t& d = [&]() -> std::uint32_t& {
            for (auto& [sid, mask] : denied)
                if (sid == e.sid) return mask;
            return denied.emplace_back(e.sid, 0).second;
        }();
        if (!e.allows) {
            d |= e.mask;
            continue;
        }
        if (trusted(e.sid, owner, user)) continue;
        // Denying 0x0002 and then allowing 0x0006 to the same SID leaves 0x0004, which is among
        // the default rights, so the answer is true. A denial to one SID takes nothing from
        // another's allow, even where one is a group holding the other.
        if ((e.mask & ~d & rights) != 0) return true;
    }
    return false;
}

bool may_follow_reparse(bool others_write_folder, TextView point_owner, TextView user,
                        TextView folder_owner) {
    return !others_write_folder || point_owner == user || point_owner == folder_owner;
}

bool store_place_safe(bool others_write_folder, bool others_may_delete,
                      const std::vector<std::u16string>& side_file_owners, TextView store_owner) {
    if (!others_write_folder) return true;
    if (others_may_delete) return false;
    // An empty list of owners passes.
    return std::all_of(side_file_owners.begin(), side_file_owners.end(),
                       [&](const std::u16string& o) { return o == store_owner; });
}

}  // namespace kadmar
