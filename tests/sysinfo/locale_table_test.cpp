// The locale table against the toolkit it was made from: every locale's items, dates and times
// in its pictures, and what a name stands for, as the toolkit answers them itself. The
// regional settings read through the table must be the toolkit's, item for item (but for the
// C locale's separators).
#include "sysinfo/locale_table.h"

#include <gtest/gtest.h>
#include <time.h>

#include <QDate>
#include <QLocale>
#include <QTime>
#include <string>
#include <vector>

#include "sysinfo/regional_linux.h"

namespace kadmar {
namespace {

Text q(const QString& s) {
    return s.toStdU16String();
}

// What the regional settings were when they came from the toolkit at run time.
RegionalFacts toolkit_facts(const std::string& name, const QDate& today) {
    const QLocale l(QString::fromStdString(name));
    RegionalFacts f;
    f.today_short_date = q(l.toString(today, QLocale::ShortFormat));
    f.noon_long_time = q(l.toString(QTime(12, 0, 0), QLocale::LongFormat));
    f.one_point_one = q(l.toString(1.1, 'g', QLocale::FloatingPointShortest));
    f.language = q(QLocale::languageToString(l.language()));
    f.country = q(QLocale::territoryToString(l.territory()));
    f.currency = q(l.currencySymbol(QLocale::CurrencySymbol));
    f.long_date = q(l.dateFormat(QLocale::LongFormat));
    for (int d = 1; d <= 7; ++d) {
        f.day_names[d - 1] = q(l.dayName(d, QLocale::LongFormat));
        f.short_day_names[d - 1] = q(l.dayName(d, QLocale::ShortFormat));
    }
    f.group_separator = q(l.groupSeparator());
    return f;
}

CivilDate civil(const QDate& d) {
    return {d.year(), d.month(), d.day(), d.dayOfWeek()};
}

// The zone's abbreviation now, as read_regional() takes it.
Text zone_now() {
    ::tzset();
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    const std::string z = ::tzname[local.tm_isdst > 0 ? 1 : 0];
    return Text(z.begin(), z.end());
}

void expect_same(const std::string& name, const QDate& day, const Text& zone) {
    RegionalFacts ours = regional_facts({name, name, name}, civil(day), zone);
    const RegionalFacts theirs = toolkit_facts(name, day);
    const auto item = [&](const char* what, const auto& a, const auto& b) {
        EXPECT_EQ(a, b) << what << " of \"" << name << "\" on "
                        << day.toString(Qt::ISODate).toStdString();
    };
    // The C locale's date, noon and 1.1 are the C library's (regional_linux_test.cpp).
    if (&locale_row(name) != &locale_row("C")) {
        item("short date", ours.today_short_date, theirs.today_short_date);
        item("noon", ours.noon_long_time, theirs.noon_long_time);
        item("1.1", ours.one_point_one, theirs.one_point_one);
    }
    item("language", ours.language, theirs.language);
    item("country", ours.country, theirs.country);
    item("currency", ours.currency, theirs.currency);
    item("long date", ours.long_date, theirs.long_date);
    item("days", ours.day_names, theirs.day_names);
    item("short days", ours.short_day_names, theirs.short_day_names);
    item("group separator", ours.group_separator, theirs.group_separator);
}

// The locale a name resolves to, told apart by everything the table keeps of it.
bool same_locale(const std::string& name) {
    const LocaleRow& r = locale_row(name);
    const QLocale l(QString::fromStdString(name));
    return pool_text(r.language) == q(QLocale::languageToString(l.language())) &&
           pool_text(r.territory) == q(QLocale::territoryToString(l.territory())) &&
           pool_text(r.short_date) == q(l.dateFormat(QLocale::ShortFormat)) &&
           pool_text(r.long_date) == q(l.dateFormat(QLocale::LongFormat)) &&
           pool_text(r.long_time) == q(l.timeFormat(QLocale::LongFormat)) &&
           pool_text(r.currency) == q(l.currencySymbol(QLocale::CurrencySymbol)) &&
           pool_text(r.one_point_one) == q(l.toString(1.1, 'g', QLocale::FloatingPointShortest)) &&
           pool_text(r.days[0]) == q(l.dayName(1)) && pool_text(r.months[0]) == q(l.monthName(1));
}

// Every locale the toolkit has, on days that move the separators (one- and two-digit days and
// months, the turn of a year and of a century), in the zone the process runs in, whose name long
// times carry (run in several zones, see CMakeLists.txt).
TEST(LocaleTable, EveryLocaleWritesAsTheToolkit) {
    const QDate days[] = {{2026, 12, 22}, {2026, 1, 5},  {2000, 10, 1},
                          {1999, 2, 28},  {2031, 11, 9}, {2100, 3, 31}};
    const Text zone = zone_now();
    for (const QLocale& l :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
        for (const QDate& day : days) expect_same(l.name().toStdString(), day, zone);
}

// Names as the environment gives them: every language code in any case, with every territory,
// every script, code sets and modifiers, and names that are no locale at all.
TEST(LocaleTable, EveryNameResolvesAsTheToolkit) {
    std::vector<std::string> names = {
        "",
        "C",
        "POSIX",
        "C.UTF-8",
        "_RU",
        "ru_",
        "ru-",
        "ru-RU",
        "ru RU",
        "RU_ru",
        "rU_Ru",
        "rus_RUS",
        "rus_RU",
        "ru_643",
        "sr_RS@latin",
        "sr_Latn_RS",
        "sr_Latn",
        "sr_latn_RS",
        "zh_Hant",
        "zh_Hans_HK",
        "zh-Hant-TW",
        "en_latn_gb",
        "en_Latn",
        "ru_1234_UA",
        "ru_Cyrl_UA",
        "ru_RU.KOI8-R",
        "ru_RU_x",
        "ru.x_GB",
        "en_GB@x_US",
        "12_34",
        "e1_US",
        "en__US",
        "en_US_POSIX",
        "de_DE@euro",
        "uz_UZ@cyrillic",
        "ru_RU\xff",
        "\xd1\x80\xd1\x83_RU",
        "en_Zzzz_US",
        "en_Xyzw_GB",
        "pa_Arab",
        "pa_Arab_IN",
        "az_Cyrl_AZ",
        "und_RU",
        "zz_RU",
        "root",
        "en_001",
        "es_419",
        "ru_RU.UTF-8@x",
        "ru.UTF-8",
        "iw_IL",
        "no_NO",
        "in_ID",
    };
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (char a : letters)
        for (char b : letters) {
            names.push_back({a, b});
            names.push_back({char(a - 32), b, '_', 'U', 'S'});
            for (char c : letters) names.push_back({a, b, c});
        }
    std::vector<std::string> territories, scripts;
    for (int t = 1; t <= QLocale::LastTerritory; ++t)
        territories.push_back(QLocale::territoryToCode(QLocale::Territory(t)).toStdString());
    for (int s = 1; s <= QLocale::LastScript; ++s)
        scripts.push_back(QLocale::scriptToCode(QLocale::Script(s)).toStdString());
    for (int lang = 2; lang <= QLocale::LastLanguage; ++lang) {
        const std::string code = QLocale::languageToCode(QLocale::Language(lang)).toStdString();
        if (code.empty()) continue;
        for (const std::string& t : territories) names.push_back(code + "_" + t);
        names.push_back(code + "-" + territories[lang % territories.size()] + ".UTF-8");
        for (const std::string& s : scripts) {
            names.push_back(code + "_" + s);
            names.push_back(code + "_" + s + "_" + territories[lang % territories.size()]);
        }
    }
    for (const QLocale& l : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                     QLocale::AnyTerritory)) {
        const std::string tag = l.bcp47Name().toStdString();
        names.push_back(tag);
        names.push_back(tag + "_" + territories[std::size_t(l.territory()) % territories.size()]);
    }
    int wrong = 0;
    for (const std::string& name : names)
        if (!same_locale(name) && ++wrong <= 20) ADD_FAILURE() << "\"" << name << "\"";
    EXPECT_EQ(wrong, 0) << "of " << names.size() << " names";
}

// The machine's own locales, whatever `locale -a` lists, through the whole of the settings.
TEST(LocaleTable, InstalledLocalesAsTheToolkit) {
    FILE* p = ::popen("locale -a 2>/dev/null", "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string name(buf);
        name.erase(name.find_last_not_of("\n") + 1);
        expect_same(name, QDate(2026, 12, 22), zone_now());
    }
    ::pclose(p);
}

}  // namespace
}  // namespace kadmar
