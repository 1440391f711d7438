// Regional settings on Linux: the user's locale as Qt reads it from the environment. Its date
// and time pictures use the same letters as Windows' pictures, and its days start on Monday.
#include "sysinfo/regional_linux.h"

#include <QTime>

namespace kadmar {
namespace {

Text text(const QString& s) {
    return s.toStdU16String();
}

}  // namespace

RegionalFacts regional_facts(const QLocale& l, const QDate& today) {
    RegionalFacts f;
    f.today_short_date = text(l.toString(today, QLocale::ShortFormat));
    f.noon_long_time = text(l.toString(QTime(12, 0, 0), QLocale::LongFormat));
    f.one_point_one = text(l.toString(1.1, 'g', QLocale::FloatingPointShortest));
    f.language = text(QLocale::languageToString(l.language()));
    f.country = text(QLocale::territoryToString(l.territory()));
    f.currency = text(l.currencySymbol(QLocale::CurrencySymbol));
    f.long_date = text(l.dateFormat(QLocale::LongFormat));
    for (int d = 1; d <= 7; ++d) {
        f.day_names[d - 1] = text(l.dayName(d, QLocale::LongFormat));
        f.short_day_names[d - 1] = text(l.dayName(d, QLocale::ShortFormat));
    }
    f.group_separator = text(l.groupSeparator());
    return f;
}

RegionalFacts read_regional() {
    return regional_facts(QLocale::system(), QDate::currentDate());
}

}  // namespace kadmar
