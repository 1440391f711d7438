// The catalogue of the program's own texts: which language a user gets, the plural forms, and
// that every translation fits its text.
#include "base/messages.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/fakes.h"

namespace kadmar {
namespace {

TEST(MessagesLanguage, FromTheLocaleVariablesAsGettextReadsThem) {
    using L = Language;
    struct Case {
        const char16_t *language, *lc_all, *lc_messages, *lang;
        L want;
    } const cases[] = {
        {u"", u"", u"", u"", L::English},
        {u"", u"", u"", u"ru_RU.UTF-8", L::Russian},
        {u"", u"", u"", u"ru_RU.KOI8-R", L::Russian},
        {u"", u"", u"", u"ru_UA.UTF-8", L::Russian},
        {u"", u"", u"", u"ru", L::Russian},
        {u"", u"", u"", u"en_US.UTF-8", L::English},
        {u"", u"", u"", u"de_DE.UTF-8", L::English},  // no catalogue of its own
        {u"", u"", u"", u"C.UTF-8", L::English},
        {u"", u"", u"", u"rus", L::English},  // a language "rus" is not Russian's code
        {u"", u"", u"en_US.UTF-8", u"ru_RU.UTF-8", L::English},  // LC_MESSAGES before LANG
        {u"", u"", u"ru_RU.UTF-8", u"en_US.UTF-8", L::Russian},
        {u"", u"C", u"ru_RU.UTF-8", u"ru_RU.UTF-8", L::English},  // LC_ALL before all
        {u"", u"ru_RU.UTF-8", u"en_US.UTF-8", u"", L::Russian},
        {u"ru", u"", u"", u"en_US.UTF-8", L::Russian},           // LANGUAGE before the locale
        {u"de:ru_RU:en", u"", u"", u"en_US.UTF-8", L::Russian},  // its first known language
        {u"en_GB:ru", u"", u"", u"ru_RU.UTF-8", L::English},
        {u"de", u"", u"", u"ru_RU.UTF-8", L::Russian},  // none known: the locale's
        {u"ru", u"", u"", u"C", L::English},            // ignored in the C locale
        {u"ru", u"POSIX", u"", u"", L::English},
        {u"ru", u"", u"", u"", L::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messages_language(c.language, c.lc_all, c.lc_messages, c.lang), c.want)
            << test::utf8(c.language) << "|" << test::utf8(c.lc_all) << "|"
            << test::utf8(c.lc_messages) << "|" << test::utf8(c.lang);
}

TEST(MessagesLanguage, FromTheWindowsUiLanguage) {
    struct Case {
        std::uint16_t id;
        Language want;
    } const cases[] = {
        {0x0419, Language::Russian},  // ru-RU
        {0x0819, Language::Russian},  // ru-MD
        {0x0409, Language::English},  // en-US
        {0x0422, Language::English},  // uk-UA: no catalogue of its own
        {0x0007, Language::English},
    };
    for (const auto& c : cases) EXPECT_EQ(messages_language(c.id), c.want) << c.id;
}

TEST(Messages, PluralForms) {
    struct Case {
        std::int64_t n;
        int english, russian;
    } const cases[] = {
        {0, 1, 2},  {1, 0, 0},   {2, 1, 1},   {4, 1, 1},   {5, 1, 2},    {11, 1, 2},
        {12, 1, 2}, {14, 1, 2},  {21, 1, 0},  {22, 1, 1},  {25, 1, 2},   {41, 1, 0},
        {42, 1, 1}, {101, 1, 0}, {111, 1, 2}, {112, 1, 2}, {1000, 1, 2}, {1001, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plural_form(Language::English, c.n), c.english) << c.n;
        EXPECT_EQ(plural_form(Language::Russian, c.n), c.russian) << c.n;
    }
}

TEST(Messages, CountsInEachLanguage) {
    struct Case {
        std::int64_t n;
        const char16_t *english, *russian;
    } const cases[] = {
        {1, u"(1 time)", u"(1 раз)"},     {2, u"(2 times)", u"(2 раза)"},
        {5, u"(5 times)", u"(5 раз)"},    {11, u"(11 times)", u"(11 раз)"},
        {21, u"(21 times)", u"(21 раз)"}, {23, u"(23 times)", u"(23 раза)"},
        {41, u"(41 times)", u"(41 раз)"},
    };
    for (const auto& c : cases) {
        set_messages_language(Language::English);
        EXPECT_EQ(fill(trn(u"(%1 time)", u"(%1 times)", c.n), {decimal(c.n)}), c.english);
        set_messages_language(Language::Russian);
        EXPECT_EQ(fill(trn(u"(%1 time)", u"(%1 times)", c.n), {decimal(c.n)}), c.russian);
    }
    set_messages_language(Language::English);
}

TEST(Messages, FillPutsEachArgumentWhereTheTextWantsIt) {
    EXPECT_EQ(fill(u"%2 before %1", {u"a", u"b"}), u"b before a");
    EXPECT_EQ(fill(u"100% of %1", {u"x"}), u"100% of x");
    EXPECT_EQ(fill(u"%1%1 %3", {u"y"}), u"yy %3");  // no such argument: left as it is
    EXPECT_EQ(fill(u"%1", {u"%2"}), u"%2");         // an argument is not read again
}

// Each entry once; each Russian form says the same arguments as its English text; a text
// without a count has one form, one with a count all three.
TEST(Messages, EveryTranslationFitsItsText) {
    auto arguments = [](TextView t) {
        std::multiset<char16_t> out;
        for (std::size_t i = 0; i + 1 < t.size(); ++i)
            if (t[i] == u'%' && t[i + 1] >= u'1' && t[i + 1] <= u'9') out.insert(t[i + 1]);
        return std::set<char16_t>(out.begin(), out.end());
    };
    std::set<Text> ids;
    for (const auto& e : catalogue()) {
        const std::string id = test::utf8(e.msgid);
        EXPECT_TRUE(ids.insert(e.msgid).second) << "twice: " << id;
        const int forms = e.msgid_plural ? plural_forms(Language::Russian) : 1;
        for (int f = 0; f < 3; ++f) {
            ASSERT_EQ(e.russian[f] != nullptr, f < forms) << id << " form " << f;
            if (f >= forms) continue;
            EXPECT_EQ(arguments(e.russian[f]), arguments(e.msgid)) << id << " form " << f;
            EXPECT_EQ(Text(e.russian[f]).ends_with(u"\n"), Text(e.msgid).ends_with(u"\n")) << id;
        }
        if (e.msgid_plural) {
            EXPECT_EQ(arguments(e.msgid_plural), arguments(e.msgid)) << id;
        }
    }
}

}  // namespace
}  // namespace kadmar
