// Regional settings on Linux: the toolkit's data (locale_table.h) for the locale each category
// names in the environment. Its date and time pictures use the same letters as Windows'
// pictures, and its days start on Monday. The sizes of digit groups come from the C library's
// definition of the locale of numbers, where the user's own settings live.
#include "sysinfo/regional_linux.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include "base/native_linux.h"

namespace kadmar {
namespace {

Text text(locale_table::PoolText t) {
    return Text(pool_text(t));
}

// Threes where the C library does not have the locale.
DigitGrouping c_grouping(const std::string& name) {
    const locale_t l = ::newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t(nullptr));
    if (l == locale_t(nullptr)) return kGroupsOfThree;
    const DigitGrouping g = grouping_from_c(::nl_langinfo_l(GROUPING, l));
    ::freelocale(l);
    return g;
}

// The C locale's date, noon and 1.1 as the C library writes them in its own pictures
// ("%m/%d/%y", "%H:%M:%S", the radix "."): the toolkit's C row spells out the month, whose
// letter would stand where the date's separator is read.
struct CLibraryC {
    Text short_date, long_time, one_point_one;
};
CLibraryC c_library_c(const CivilDate& today) {
    CLibraryC out;
    const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (c == locale_t(nullptr)) return out;
    auto written = [&](nl_item picture, const struct tm& t) {
        char buf[64];
        const std::size_t n = ::strftime_l(buf, sizeof buf, ::nl_langinfo_l(picture, c), &t, c);
        return from_native(std::string(buf, n));
    };
    struct tm day {};
    day.tm_year = today.year - 1900;
    day.tm_mon = today.month - 1;
    day.tm_mday = today.day;
    day.tm_wday = today.weekday % 7;
    struct tm noon {};
    noon.tm_hour = 12;
    out.short_date = written(D_FMT, day);
    out.long_time = written(T_FMT, noon);
    out.one_point_one = u"1" + from_native(::nl_langinfo_l(RADIXCHAR, c)) + u"1";
    ::freelocale(c);
    return out;
}

}  // namespace

std::string category_locale(const char* category,
                            const std::function<const char*(const char*)>& getenv) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* v = getenv(name);
        if (v && *v) return v;
    }
    return "C";
}

RegionalFacts regional_facts(const CategoryLocales& names, const CivilDate& today, TextView zone) {
    const LocaleRow& time = locale_row(names.time);
    const LocaleRow& numeric = locale_row(names.numeric);
    const LocaleRow& monetary = locale_row(names.monetary);
    RegionalFacts f;
    f.today_short_date = format_date(time, pool_text(time.short_date), today);
    f.noon_long_time = format_time(time, pool_text(time.long_time), {12, 0, 0, 0}, zone);
    f.one_point_one = text(numeric.one_point_one);
    f.language = text(time.language);
    f.country = text(time.territory);
    f.currency = text(monetary.currency);
    f.long_date = text(time.long_date);
    for (std::size_t d = 0; d < 7; ++d) {
        f.day_names[d] = text(time.days[d]);
        f.short_day_names[d] = text(time.short_days[d]);
    }
    const LocaleRow& c_row = locale_row("C");
    if (&time == &c_row || &numeric == &c_row) {
        const CLibraryC c = c_library_c(today);
        if (&time == &c_row) {
            f.today_short_date = c.short_date;
            f.noon_long_time = c.long_time;
        }
        if (&numeric == &c_row) f.one_point_one = c.one_point_one;
    }
    f.group_separator = text(numeric.group);
    f.grouping = c_grouping(names.numeric);
    return f;
}

RegionalFacts read_regional() {
    ::tzset();
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    const CivilDate today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_wday == 0 ? 7 : local.tm_wday};
    // The zone's name in the C library's own list, as the toolkit writes "t".
    const char* zone = ::tzname[local.tm_isdst > 0 ? 1 : 0];
    return regional_facts(
        {category_locale("LC_TIME"), category_locale("LC_NUMERIC"), category_locale("LC_MONETARY")},
        today, from_native(zone ? zone : ""));
}

}  // namespace kadmar
