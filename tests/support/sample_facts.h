#pragma once
// Regional settings of a Russian Windows user, as the tests' machines have them.
#include "sysinfo/regional.h"

namespace kadmar::test {

inline RegionalFacts russian_regional() {
    RegionalFacts f;
    f.today_short_date = u"22.12.2026";
    f.noon_long_time = u"12:00:00";
    f.one_point_one = u"1,1";
    f.language = u"Russian";
    f.country = u"Russia";
    f.currency = u"₽";
    f.long_date = u"d MMMM yyyy 'г.'";
    f.day_names = {u"понедельник", u"вторник", u"среда",      u"четверг",
                   u"пятница",     u"суббота", u"воскресенье"};
    f.short_day_names = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс"};
    f.group_separator = u"\u00A0";
    return f;
}

}  // namespace kadmar::test
