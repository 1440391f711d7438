// Reading the locale table the way the toolkit reads its own data. The table stores the
// resolution of a name in steps, each only where it differs from the step before:
//   language                      -> kLanguageRows
//   language_territory            -> a match (language, 0, territory), else the language's row
//   language_script               -> a match (language, script, 0), present for each script the
//                                    language is written in; any other script counts as none
//   language_script_territory     -> a match, else language_script
#include "sysinfo/locale_table.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace kadmar {
namespace {

using namespace locale_table;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The code's number, or 0; `fold` compares in any case.
std::uint16_t code_id(const Code* codes, std::size_t count, std::string_view code, bool fold) {
    // Folded codes are limited to three characters and exact ones to four, so the zero-filled key
    // keeps its terminator for strcmp. Callers read the 0 given here, and for an unknown code, as
    // "none".
    if (code.empty() || code.size() > (fold ? 3u : 4u)) return 0;
    char key[5] = {};
    // Folding changes only the key, so a table searched with `fold` has to hold lower-case codes.
    // Either kind must be sorted in strcmp order for the binary search.
    for (std::size_t i = 0; i < code.size(); ++i) key[i] = fold ? lower(code[i]) : code[i];
    const Code* end = codes + count;
    const Code* it = std::lower_bound(
        codes, end, key, [](const Code& c, const char* k) { return std::strcmp(c.code, k) < 0; });
    return it != end && std::strcmp(it->code, key) == 0 ? it->id : 0;
}

// An exact lookup by binary search, so kMatches has to stay sorted by language, then script, then
// territory. The key's fourth field takes no part in the comparison; no match gives null.
const Match* find_match(std::uint16_t language, std::uint16_t script, std::uint16_t territory) {
    const Match* end = kMatches + kMatchCount;
    const Match key{language, script, territory, 0};
    const auto less = [](const Match& a, const Match& b) {
        return std::tie(a.language, a.script, a.territory) <
               std::tie(b.language, b.script, b.territory);
    };
    const Match* it = std::lower_bound(kMatches, end, key, less);
    return it != end && !less(key, *it) ? it : nullptr;
}

const Row& c_row() {
    return kRows[kCRow];
}

// Views into the name given to split, usable only while its characters live; a tag that was not
// found stays empty.
struct Tags {
    std::string_view language, script, territory;
};

// [l]ll[_Ssss][_TT], each separated by '_' or '-', ending at '.' or '@'; false where the name
// has no language tag of two or three letters or digits.
bool split(std::string_view name, Tags& tags) {
    enum { Language, Script, Territory, Done } state = Language;
    while (!name.empty() && state != Done) {
        const std::size_t end = name.find_first_of("_-.@");
        const std::string_view tag = name.substr(0, end);
        // An empty tag or a foreign character ends the reading but keeps what was already found:
        // "de__DE" yields just the language "de".
        if (tag.empty() || !std::all_of(tag.begin(), tag.end(), letter_or_digit)) break;
        name.remove_prefix(tag.size());
        const bool more = !name.empty();
        if (more) name.remove_prefix(1);
        switch (state) {
            case Language:
                if (tag.size() != 2 && tag.size() != 3) return false;
                tags.language = tag;
                state = more ? Script : Done;
                break;
            case Script:
                // A four-character tag is a script only if kScripts has it in this exact case. Any
                // other tag falls through as the territory and ends the reading; one of four
                // characters then gets 0 from code_id, whose folded limit is three.
                if (tag.size() == 4 && code_id(kScripts, kScriptsCount, tag, false)) {
                    tags.script = tag;
                    state = more ? Territory : Done;
                    break;
                }
                [[fallthrough]];
            case Territory:
                tags.territory = tag;
                state = Done;
                break;
            case Done:
                break;
        }
    }
    return state != Language;
}

// Writes `n` in the row's digits, at least `width` of them.
void append_number(Text& out, const Row& row, int n, int width) {
    const TextView zero = pool_text(row.zero);
    std::string digits = std::to_string(n);
    if (int(digits.size()) < width) digits.insert(0, std::size_t(width) - digits.size(), '0');
    for (char d : digits) {
        // A minus sign, or any digit when the row names no zero of its own, is written as it
        // stands.
        if (d < '0' || d > '9' || zero.empty()) {
            out += char16_t(d);
            continue;
        }
        const int v = d - '0';
        // A zero of two units is a surrogate pair and is joined before the digit's value is added:
        // D801 DCA0 gives 0x10000 + 0x400 + 0xA0 = 0x104A0, so the digit 3 becomes 0x104A3, split
        // again below into D801 DCA3.
        char32_t c = zero.size() == 2 ? 0x10000 + ((char32_t(zero[0]) - 0xD800) << 10) +
                                            (char32_t(zero[1]) - 0xDC00)
                                      : char32_t(zero[0]);
        // Suzhou numerals: zero stands apart from one to nine.
        c = c == 0x3007 && v ? 0x3020 + v : c + v;
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
}

// At least 1, which keeps format moving forward; `i` must lie inside `s`.
std::size_t repeat_count(TextView s, std::size_t i) {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] == s[i]) ++j;
    return j - i;
}

// A quoted part starting at picture[i] == '\'': its text; i moves past it. "''" is one quote.
Text quoted(TextView picture, std::size_t& i) {
    ++i;
    if (i == picture.size()) return {};
    if (picture[i] == u'\'') {
        ++i;
        return u"'";
    }
    Text out;
    while (i < picture.size()) {
        if (picture[i] == u'\'') {
            // A doubled quote inside the quoted part stands for one: 'o''clock' gives o'clock.
            if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            break;
        }
        out += picture[i++];
    }
    // Steps over the closing quote; an unclosed part has already run to the picture's end.
    if (i < picture.size()) ++i;
    return out;
}

// Quoted text is skipped, so an "a" inside a literal does not turn on the 12-hour clock.
bool has_am_pm(TextView picture) {
    for (std::size_t i = 0; i < picture.size();) {
        if (picture[i] == u'\'') {
            quoted(picture, i);
            continue;
        }
        if (picture[i] == u'a' || picture[i] == u'A') return true;
        ++i;
    }
    return false;
}

// `date` or `time` is null when that half is not being formatted; its letters then come out as
// literal text.
struct Moment {
    const CivilDate* date;
    const ClockTime* time;
    TextView zone;
};

// `repeat` comes in as the length of the run of letters and goes out as how many were used. On
// false it is unchanged, and format copies the run as it is.
bool date_part(Text& out, const Row& row, char16_t c, std::size_t& repeat, const CivilDate& d) {
    switch (c) {
        case u'y':
            // Letters beyond four are left for the next round: "yyyyy" is the four-digit year and
            // then a plain "y", and "yyy" is two digits and a "y".
            if (repeat >= 4) {
                repeat = 4;
                append_number(out, row, d.year, d.year < 0 ? 5 : 4);
            } else if (repeat >= 2) {
                repeat = 2;
                append_number(out, row, d.year % 100, 2);
            } else {
                return false;
            }
            return true;
        case u'M':
        case u'd': {
            repeat = std::min<std::size_t>(repeat, 4);
            const int n = c == u'M' ? d.month : d.day;
            if (repeat <= 2) {
                append_number(out, row, n, int(repeat));
            } else if (c == u'M') {
                // Months and weekdays count from 1 and the name arrays from 0; a value outside the
                // range would index outside them.
                out += pool_text((repeat == 3 ? row.short_months : row.months)[n - 1]);
            } else {
                out += pool_text((repeat == 3 ? row.short_days : row.days)[d.weekday - 1]);
            }
            return true;
        }
        default:
            return false;
    }
}

// Same contract as date_part, but it takes the whole picture: "h" depends on an am/pm mark
// anywhere in it, and "a" on the letter after it.
bool time_part(Text& out, const Row& row, TextView picture, std::size_t i, std::size_t& repeat,
               const ClockTime& t, TextView zone) {
    const char16_t c = picture[i];
    switch (c) {
        case u'h':
        case u'H': {
            repeat = std::min<std::size_t>(repeat, 2);
            int hour = t.hour;
            // With an am/pm mark 0 becomes 12, 13 becomes 1 and 12 stays; without one "h" counts
            // like "H".
            if (c == u'h' && has_am_pm(picture))
                hour = hour > 12 ? hour - 12 : hour == 0 ? 12 : hour;
            append_number(out, row, hour, int(repeat));
            return true;
        }
        case u'm':
        case u's':
            repeat = std::min<std::size_t>(repeat, 2);
            append_number(out, row, c == u'm' ? t.minute : t.second, int(repeat));
            return true;
        case u'z': {
            repeat = repeat >= 3 ? 3 : 1;
            Text ms;
            append_number(ms, row, t.millisecond, 3);
            // The zeros are matched in the row's own digits, which may take two units each. 500 ms
            // becomes "5", 50 becomes "05", and 0 keeps one zero.
            const TextView zero = pool_text(row.zero);
            // "z" writes the fraction of the second: up to two trailing zeros go.
            for (int k = 0; repeat == 1 && k < 2 && !zero.empty() && ms.ends_with(zero); ++k)
                ms.resize(ms.size() - zero.size());
            out += ms;
            return true;
        }
        case u'a':
        case u'A': {
            repeat = i + 1 < picture.size() && (picture[i + 1] == u'p' || picture[i + 1] == u'P')
                         ? 2
                         : 1;
            const bool am = t.hour < 12;
            const bool upper = c == u'A' && (repeat == 1 || picture[i + 1] == u'P');
            const bool lower = c == u'a' && (repeat == 1 || picture[i + 1] == u'p');
            // "A" and "AP" take the upper-case text, "a" and "ap" the lower-case one, and mixed
            // pairs such as "Ap" the row's own spelling.
            out += pool_text(upper   ? (am ? row.am_upper : row.pm_upper)
                             : lower ? (am ? row.am_lower : row.pm_lower)
                                     : (am ? row.am : row.pm));
            return true;
        }
        case u't':
            repeat = 1;
            out += zone;
            return true;
        default:
            return false;
    }
}

Text format(const Row& row, TextView picture, const Moment& m) {
    Text out;
    for (std::size_t i = 0; i < picture.size();) {
        if (picture[i] == u'\'') {
            out += quoted(picture, i);
            continue;
        }
        std::size_t repeat = repeat_count(picture, i);
        // The date is tried first; a refusal leaves `repeat` whole for the time and for the
        // literal copy below.
        const bool used = (m.date && date_part(out, row, picture[i], repeat, *m.date)) ||
                          (m.time && time_part(out, row, picture, i, repeat, *m.time, m.zone));
        if (!used) out.append(repeat, picture[i]);
        i += repeat;
    }
    return out;
}

}  // namespace

TextView pool_text(PoolText text) {
    // The low byte is the length and the bits above it the offset into kPool: 0x1203 is 3 units
    // from offset 18.
    return TextView(kPool + (text >> 8), text & 0xFF);
}

const LocaleRow& locale_row(std::string_view name) {
    Tags tags;
    if (name == "C" || !split(name, tags)) return c_row();
    const std::uint16_t language = code_id(kLanguages, kLanguagesCount, tags.language, true);
    // Number 0 is an unknown language; the upper bound guards the index into kLanguageRows at the
    // end.
    if (language == 0 || language >= kLanguageRowCount) return c_row();
    std::uint16_t script =
        tags.script.empty() ? 0 : code_id(kScripts, kScriptsCount, tags.script, false);
    const std::uint16_t territory =
        tags.territory.empty() ? 0 : code_id(kTerritories, kTerritoriesCount, tags.territory, true);
    // A script the language has no entry for is dropped here, so that the territory can still be
    // matched without it.
    if (script && !find_match(language, script, 0)) script = 0;
    if (script) {
        const Match* m = territory ? find_match(language, script, territory) : nullptr;
        if (!m) m = find_match(language, script, 0);
        if (m) return kRows[m->row];
    } else if (territory) {
        if (const Match* m = find_match(language, 0, territory)) return kRows[m->row];
    }
    return kRows[kLanguageRows[language]];
}

Text format_date(const LocaleRow& row, TextView picture, const CivilDate& date) {
    return format(row, picture, {&date, nullptr, {}});
}

Text format_time(const LocaleRow& row, TextView picture, const ClockTime& time, TextView zone) {
    return format(row, picture, {nullptr, &time, zone});
}

}  // namespace kadmar
