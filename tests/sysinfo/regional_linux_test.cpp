// Regional settings through Qt: exact lines for named locales, and the user's locale as the
// environment sets it (run once under ru_RU.UTF-8 and once under en_US.UTF-8).
#include "sysinfo/regional_linux.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "sysinfo/regional_lines.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

using test::utf8;

TEST(RegionalQt, RussianLinesExactly) {
    const auto f = regional_facts(QLocale(QStringLiteral("ru_RU")), QDate(2026, 12, 22));
    EXPECT_EQ(separator_lines(f),
              (std::array<Text, 3>{u" Разделитель Даты .", u" Разделитель Времени :",
                                   u" Разделитель Десятичный ,"}));
    const auto lines = locale_lines(u"vm", u"", f);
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
    EXPECT_EQ(f.group_separator, u"\u00A0");
}

TEST(RegionalQt, AmericanEnglish) {
    const auto f = regional_facts(QLocale(QStringLiteral("en_US")), QDate(2026, 1, 5));
    // "1/5/26": a one-digit month puts the day's digit where the separator would be.
    EXPECT_EQ(separator_lines(f),
              (std::array<Text, 3>{u" Разделитель Даты 5", u" Разделитель Времени :",
                                   u" Разделитель Десятичный ."}));
    const auto lines = locale_lines(u"vm", u"", f);
    EXPECT_EQ(utf8(lines[2]), " Язык: _______________________English");
    EXPECT_EQ(utf8(lines[3]), " Страна: _____________________United States");
    EXPECT_EQ(utf8(lines[4]), " Денежный символ: ____________$");
    EXPECT_EQ(utf8(lines[6]), " Полное название дней недели: _Monday");
    EXPECT_EQ(utf8(lines[19]), " Короткое название дней недели: _Sun");
    EXPECT_EQ(f.group_separator, u",");
}

// What `locale` says the user's language is, mapped to what the lines must then show.
TEST(SystemLocale, FollowsTheEnvironment) {
    std::string lang;
    if (FILE* p =
            ::popen("locale 2>/dev/null | sed -n 's/^LC_TIME=\"*\\([^.\"]*\\).*/\\1/p'", "r")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, p)) lang = buf;
        ::pclose(p);
    }
    while (!lang.empty() && lang.back() == '\n') lang.pop_back();
    struct Case {
        const char* lang;
        const char16_t *language, *country, *decimal, *time;
    } cases[] = {
        {"ru_RU", u"Russian", u"Russia", u",", u":"},
        {"en_US", u"English", u"United States", u".", u":"},
    };
    const Case* c = nullptr;
    for (const auto& k : cases)
        if (lang == k.lang) c = &k;
    if (!c) GTEST_SKIP() << "locale says " << lang << "; this test runs under ru_RU and en_US";
    const auto f = read_regional();
    EXPECT_EQ(f.language, Text(c->language));
    EXPECT_EQ(f.country, Text(c->country));
    const auto sep = separator_lines(f);
    EXPECT_TRUE(sep[1].ends_with(c->time));
    EXPECT_TRUE(sep[2].ends_with(c->decimal));
}

}  // namespace
}  // namespace kadmar
