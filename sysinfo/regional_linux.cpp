// Regional settings on Linux: Qt's data for the locale each category names in the environment.
// Its date and time pictures use the same letters as Windows' pictures, and its days start on
// Monday. The sizes of digit groups come from the C library's definition of the locale of
// numbers, where the user's own settings live.
#include "sysinfo/regional_linux.h"

#include <langinfo.h>
#include <locale.h>

#include <QLocale>
#include <QTime>
#include <cstdlib>

namespace kadmar {
namespace {

Text text(const QString& s) {
    return s.toStdU16String();
}

QLocale qt_locale(const std::string& name) {
    return QLocale(QString::fromStdString(name));
}

// Threes where the C library does not have the locale.
DigitGrouping c_grouping(const std::string& name) {
    const locale_t l = ::newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t(nullptr));
    if (l == locale_t(nullptr)) return kGroupsOfThree;
    const DigitGrouping g = grouping_from_c(::nl_langinfo_l(GROUPING, l));
    ::freelocale(l);
    return g;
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

RegionalFacts regional_facts(const CategoryLocales& names, const QDate& today) {
    const QLocale time = qt_locale(names.time);
    const QLocale numeric = qt_locale(names.numeric);
    const QLocale monetary = qt_locale(names.monetary);
    RegionalFacts f;
    f.today_short_date = text(time.toString(today, QLocale::ShortFormat));
    f.noon_long_time = text(time.toString(QTime(12, 0, 0), QLocale::LongFormat));
    f.one_point_one = text(numeric.toString(1.1, 'g', QLocale::FloatingPointShortest));
    f.language = text(QLocale::languageToString(time.language()));
    f.country = text(QLocale::territoryToString(time.territory()));
    f.currency = text(monetary.currencySymbol(QLocale::CurrencySymbol));
    f.long_date = text(time.dateFormat(QLocale::LongFormat));
    for (int d = 1; d <= 7; ++d) {
        f.day_names[d - 1] = text(time.dayName(d, QLocale::LongFormat));
        f.short_day_names[d - 1] = text(time.dayName(d, QLocale::ShortFormat));
    }
    f.group_separator = text(numeric.groupSeparator());
    f.grouping = c_grouping(names.numeric);
    return f;
}

RegionalFacts read_regional() {
    return regional_facts(
        {category_locale("LC_TIME"), category_locale("LC_NUMERIC"), category_locale("LC_MONETARY")},
        QDate::currentDate());
}

}  // namespace kadmar
