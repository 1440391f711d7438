// Regional settings on Linux: exact lines for named locales, each item from its own category,
// the user's locale as the environment sets it (run under several settings, see
// CMakeLists.txt), and the table they come from against the toolkit it was made from.
#include "sysinfo/regional_linux.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "report/regional_lines.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

using test::utf8;

// Gives one name to all three categories, in the order the struct holds them: dates, numbers,
// money.
CategoryLocales all(const std::string& name) {
    return {name, name, name};
}

// The fourth field is the weekday counted from Monday as 1, so 2 is Tuesday. Day and month both
// have two digits, which keeps the date separator at the third character ("12/22/26" has "/"
// there).
constexpr CivilDate kDec22{2026, 12, 22, 2};

TEST(RegionalLinux, RussianLinesExactly) {
    // Date and zone are passed in, so the expected text depends neither on the day nor on the zone
    // the test runs in. The code set after the dot must not stop the name from being found.
    const auto f = regional_facts(all("ru_RU.UTF-8"), kDec22, u"UTC");
    EXPECT_EQ(separator_lines(f),
              (std::array<Text, 3>{u" Разделитель Даты .", u" Разделитель Времени :",
                                   u" Разделитель Десятичный ,"}));
    // An empty second argument leaves the second line as its bare label and underscores.
    const auto lines = locale_lines(u"vm", u"", f);
    // Six single items come first, then seven full day names and seven short ones, both weeks
    // starting on Monday: indexes 0-5, 6-12 and 13-19.
    const char* expected[20] = {
        " Имя компьютера: _____________vm",
        " Путь к Windows: _____________",
        " Язык: _______________________Russian",
        " Страна: _____________________Russia",
        " Денежный символ: ____________₽",
        " Формат даты: ________________dddd, d MMMM yyyy 'г'.",
        " Полное название дней недели: _понедельник",
        " Полное название дней недели: _вторник",
        " Полное название дней недели: _среда",
        " Полное название дней недели: _четверг",
        " Полное название дней недели: _пятница",
        " Полное название дней недели: _суббота",
        " Полное название дней недели: _воскресенье",
        " Короткое название дней недели: _пн",
        " Короткое название дней недели: _вт",
        " Короткое название дней недели: _ср",
        " Короткое название дней недели: _чт",
        " Короткое название дней недели: _пт",
        " Короткое название дней недели: _сб",
        " Короткое название дней недели: _вс",
    };
    for (int i = 0; i < 20; ++i) EXPECT_EQ(utf8(lines[i]), expected[i]) << i;
    // A no-break space, written as an escape because it looks just like a plain space in the
    // source.
    EXPECT_EQ(f.group_separator, u"\u00A0");
}

TEST(RegionalLinux, AmericanEnglish) {
    // A Monday (weekday 1) with a one-digit month and a one-digit day, the case in which the fixed
    // position misses the separator.
    const auto f = regional_facts(all("en_US.UTF-8"), CivilDate{2026, 1, 5, 1}, u"UTC");
    // "1/5/26": a one-digit month puts the day's digit where the separator would be.
    EXPECT_EQ(separator_lines(f),
              (std::array<Text, 3>{u" Разделитель Даты 5", u" Разделитель Времени :",
                                   u" Разделитель Десятичный ."}));
    // The indexes are those of the twenty lines listed in the Russian test: 2 to 4 are language,
    // country and currency, 6 is the first full day name and 19 the last short one.
    const auto lines = locale_lines(u"vm", u"", f);
    EXPECT_EQ(utf8(lines[2]), " Язык: _______________________English");
    EXPECT_EQ(utf8(lines[3]), " Страна: _____________________United States");
    EXPECT_EQ(utf8(lines[4]), " Денежный символ: ____________$");
    EXPECT_EQ(utf8(lines[6]), " Полное название дней недели: _Monday");
    EXPECT_EQ(utf8(lines[19]), " Короткое название дней недели: _Sun");
    EXPECT_EQ(f.group_separator, u",");
}

// The C locale's separators are read from the C library's own C pictures ("12/22/26",
// "12:00:00", "1.1") at the positions any locale's are; each category on its own.
TEST(RegionalLinux, TheCLocaleSeparatorsFromTheCLibrarysPictures) {
    // The last two cases mix the C locale with Russian. With C dates and Russian numbers the lines
    // must show "/" beside ",", and the other way round "." beside ".", so neither category may
    // pull the other along.
    const struct Case {
        CategoryLocales locales;
        std::array<const char16_t*, 3> lines;
    } cases[] = {
        {all("C"),
         {u" Разделитель Даты /", u" Разделитель Времени :", u" Разделитель Десятичный ."}},
        {all("C.UTF-8"),
         {u" Разделитель Даты /", u" Разделитель Времени :", u" Разделитель Десятичный ."}},
        {all("POSIX"),
         {u" Разделитель Даты /", u" Разделитель Времени :", u" Разделитель Десятичный ."}},
        {{"C", "ru_RU.UTF-8", "C"},
         {u" Разделитель Даты /", u" Разделитель Времени :", u" Разделитель Десятичный ,"}},
        {{"ru_RU.UTF-8", "C", "C"},
         {u" Разделитель Даты .", u" Разделитель Времени :", u" Разделитель Десятичный ."}},
    };
    for (const auto& c : cases) {
        const auto f = regional_facts(c.locales, kDec22, u"UTC");
        // The message names only the time and numeric locales, since the money category has no
        // part in the three separators.
        EXPECT_EQ(separator_lines(f), (std::array<Text, 3>{c.lines[0], c.lines[1], c.lines[2]}))
            << c.locales.time << " " << c.locales.numeric;
    }
    // The separator line alone would not tell "12/22/26" from "12/22/2026", as both have "/"
    // third; this pins the two-digit year.
    EXPECT_EQ(regional_facts(all("C"), kDec22, u"UTC").today_short_date, u"12/22/26");
}

// Each item follows the locale of its own category, whatever the others say.
TEST(RegionalLinux, EachItemFromItsOwnCategory) {
    // Language, country, day name and long date must follow the first locale, the decimal sign,
    // group separator and grouping the second, and the currency the third. No two categories share
    // a locale in the first case, so an item read from the wrong one shows up there.
    struct Case {
        const char* what;
        CategoryLocales locales;
        const char16_t *language, *country, *monday, *long_date, *decimal, *group, *currency;
        // Group sizes counted from the right: {3, 3, 0} writes 1,234,567 and {3, 2, 0} writes
        // 12,34,567. The empty value means no grouping, though the C locale still has "," as its
        // group separator.
        DigitGrouping grouping;
    } const cases[] = {
        {"Russian dates, American numbers, Indian money",
         {"ru_RU.UTF-8", "en_US.UTF-8", "en_IN.UTF-8"},
         u"Russian",
         u"Russia",
         u"понедельник",
         u"dddd, d MMMM yyyy 'г'.",
         u" Разделитель Десятичный .",
         u",",
         u"₹",
         {3, 3, 0}},
        {"American dates, Russian numbers and money",
         {"en_US.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8"},
         u"English",
         u"United States",
         u"Monday",
         u"dddd, MMMM d, yyyy",
         u" Разделитель Десятичный ,",
         u"\u00A0",
         u"₽",
         {3, 3, 0}},
        {"Indian numbers group by two above the thousands",
         {"en_US.UTF-8", "en_IN.UTF-8", "en_US.UTF-8"},
         u"English",
         u"United States",
         u"Monday",
         u"dddd, MMMM d, yyyy",
         u" Разделитель Десятичный .",
         u",",
         u"$",
         {3, 2, 0}},
        {"the C locale groups nothing",
         all("C"),
         u"C",
         u"Default",
         u"Monday",
         u"dddd, d MMMM yyyy",
         u" Разделитель Десятичный .",
         u",",
         u"",
         {}},
    };
    for (const auto& c : cases) {
        const auto f = regional_facts(c.locales, kDec22, u"UTC");
        EXPECT_EQ(f.language, Text(c.language)) << c.what;
        EXPECT_EQ(f.country, Text(c.country)) << c.what;
        EXPECT_EQ(f.day_names[0], Text(c.monday)) << c.what;
        EXPECT_EQ(f.long_date, Text(c.long_date)) << c.what;
        // Index 2 is the decimal line; 0 and 1 are the date's and the time's.
        EXPECT_EQ(separator_lines(f)[2], Text(c.decimal)) << c.what;
        EXPECT_EQ(f.group_separator, Text(c.group)) << c.what;
        EXPECT_EQ(f.currency, Text(c.currency)) << c.what;
        EXPECT_EQ(f.grouping, c.grouping) << c.what;
    }
}

// The order to keep is LC_ALL, then the category's own variable, then LANG, then "C". The name
// comes back whole, with its code set.
TEST(RegionalLinux, CategoryLocaleFromTheEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        Env env;
        std::string time;
    } const cases[] = {
        {"LANG alone", {{"LANG", "ru_RU.UTF-8"}}, "ru_RU.UTF-8"},
        {"the category beats LANG",
         {{"LANG", "ru_RU.UTF-8"}, {"LC_TIME", "en_US.UTF-8"}},
         "en_US.UTF-8"},
        {"LC_ALL beats both",
         {{"LANG", "ru_RU.UTF-8"}, {"LC_TIME", "en_US.UTF-8"}, {"LC_ALL", "en_IN.UTF-8"}},
         "en_IN.UTF-8"},
        {"an empty variable counts as unset",
         {{"LANG", "ru_RU.UTF-8"}, {"LC_TIME", ""}, {"LC_ALL", ""}},
         "ru_RU.UTF-8"},
        {"another category is not this one",
         {{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "ru_RU.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}},
         "en_US.UTF-8"},
        {"LANGUAGE is the interface's, never the formats'",
         {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru"}},
         "en_US.UTF-8"},
        {"nothing set", {}, "C"},
    };
    for (const auto& c : cases) {
        // Keeps the contract of the C getenv: null for a variable that is absent, an empty string
        // for one set to nothing. Both forms reach category_locale, which must treat them alike.
        // The pointer stays good because the maps in the table outlive the call.
        const auto getenv = [&](const char* name) -> const char* {
            const auto v = c.env.find(name);
            return v == c.env.end() ? nullptr : v->second.c_str();
        };
        EXPECT_EQ(category_locale("LC_TIME", getenv), c.time) << c.what;
    }
}

// What `locale` says each category is, mapped to what the items of that category must then be.
TEST(SystemLocale, FollowsTheEnvironment) {
    std::map<std::string, std::string> categories;  // LC_TIME -> en_US
    // The child process inherits this process's environment, so it reports the same settings that
    // read_regional() meets. If it cannot be started the map stays empty and the test ends as
    // skipped.
    if (FILE* p = ::popen("locale 2>/dev/null", "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string line(buf);
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string value = line.substr(eq + 1);
            // Strips the opening quote and then cuts at the code set, closing quote, line end or
            // modifier: "en_US.UTF-8" in quotes becomes en_US. An empty value, as LC_ALL often
            // has, stays empty.
            value.erase(0, value.find_first_not_of('"'));
            value = value.substr(0, value.find_first_of(".\"\n@"));
            categories[line.substr(0, eq)] = value;
        }
        ::pclose(p);
    }
    struct Case {
        const char16_t *language, *country, *monday, *decimal, *currency;
        DigitGrouping grouping;
    };
    // Keyed by the bare name, without code set or modifier, to match what the loop above stores.
    const std::map<std::string, Case> cases = {
        {"ru_RU", {u"Russian", u"Russia", u"понедельник", u",", u"₽", {3, 3, 0}}},
        {"en_US", {u"English", u"United States", u"Monday", u".", u"$", {3, 3, 0}}},
        {"en_IN", {u"English", u"India", u"Monday", u".", u"₹", {3, 2, 0}}},
    };
    // A category that was not reported is added here as an empty string, which matches no key and
    // so leads to the skip.
    const auto time = cases.find(categories["LC_TIME"]);
    const auto numeric = cases.find(categories["LC_NUMERIC"]);
    const auto monetary = cases.find(categories["LC_MONETARY"]);
    // Must stand before the checks below, which dereference all three iterators. The macro returns
    // from the test.
    if (time == cases.end() || numeric == cases.end() || monetary == cases.end())
        GTEST_SKIP() << "locale says LC_TIME " << categories["LC_TIME"] << ", LC_NUMERIC "
                     << categories["LC_NUMERIC"] << ", LC_MONETARY " << categories["LC_MONETARY"]
                     << "; this test knows ru_RU, en_US and en_IN";
    // Takes the real date, so only items that do not change with the day are checked. The date
    // separator is left out for that reason: on 5 January the American one reads 5.
    const auto f = read_regional();
    EXPECT_EQ(f.language, Text(time->second.language));
    EXPECT_EQ(f.country, Text(time->second.country));
    EXPECT_EQ(f.day_names[0], Text(time->second.monday));
    EXPECT_TRUE(separator_lines(f)[1].ends_with(u":"));
    EXPECT_TRUE(separator_lines(f)[2].ends_with(numeric->second.decimal));
    EXPECT_EQ(f.grouping, numeric->second.grouping);
    EXPECT_EQ(f.currency, Text(monetary->second.currency));
}

}  // namespace
}  // namespace kadmar
