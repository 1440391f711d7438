// The history in words for people: figures grouped and in their unit, flags' details and
// changes' values in the messages' language, from the values the history stores.
#include "inventory/history_words.h"

#include <gtest/gtest.h>

#include "base/messages.h"

namespace kadmar::history {
namespace {

// The language is one setting for the whole program, so it is put back when the scope ends, even
// if an assertion leaves the test early. It goes back to English and not to the language before,
// so these guards should not be nested.
struct InLanguage {
    explicit InLanguage(Language l) { set_messages_language(l); }
    ~InLanguage() { set_messages_language(Language::English); }
};

TEST(HistoryWords, FiguresAreGroupedAndInTheirUnit) {
    struct Case {
        // The unit is chosen before rounding: 1,048,575 KB is below a gigabyte, so it stays in MB
        // and rounds to 1,024. GB is the largest unit here, as the 2,048 GB case shows.
        std::uint64_t kb;
        const char* english;
        // Russian uses a comma for decimals and no-break spaces, both between groups of digits and
        // before the unit, so a figure does not split across lines.
        const char* russian;
    } cases[] = {
        {8'323'072, "7.9 GB", "7,9\u00a0ГБ"},     // a module's memory as the system tells it
        {8'388'608, "8 GB", "8\u00a0ГБ"},         // whole: no ",0"
        {4'161'536, "4 GB", "4\u00a0ГБ"},         // 3.97 rounds to 4
        {2'147'483'648, "2,048 GB", "2\u00a0048\u00a0ГБ"},
        {524'288, "512 MB", "512\u00a0МБ"},
        {1'048'575, "1,024 MB", "1\u00a0024\u00a0МБ"},  // just under a gigabyte
        {900, "900 KB", "900\u00a0КБ"},
    };
    for (const auto& c : cases) {
        {
            InLanguage en(Language::English);
            EXPECT_EQ(to_utf8(size_words(c.kb)), c.english) << c.kb;
        }
        InLanguage ru(Language::Russian);
        EXPECT_EQ(to_utf8(size_words(c.kb)), c.russian) << c.kb;
    }
}

TEST(HistoryWords, FlagsAndChangesAreToldFromTheirValues) {
    using V = std::optional<std::string>;
    struct Case {
        bool flag;  // else a change
        const char* kind;
        // As the history stores them: sizes are plain KB figures in text, and a side that does not
        // apply is left out. An empty string is a known value and is told as "none".
        V before, after;
        // Free space is not worded like other sizes: 3,221,225 KB is 3,145.7 MB and is expected as
        // 3,145 MB, cut and not rounded, and in MB although it is over 3 GB.
        const char* english;
        // The Russian words follow the number, so 21 takes the singular form and 30 the plural.
        // For an incomplete run the line number is taken out of the stored English text and set
        // into a sentence of the chosen language.
        const char* russian;
    } cases[] = {
        {true, "memory_decreased", "8323072", "4161536", "7.9 GB \u2192 4 GB",
         "7,9\u00a0ГБ \u2192 4\u00a0ГБ"},
        {true, "low_free", std::nullopt, "3221225", "3,145 MB free", "свободно 3\u00a0145\u00a0МБ"},
        {true, "low_free", std::nullopt, "52428800", "50 GB free", "свободно 50\u00a0ГБ"},
        {true, "drive_gone", "NTFS", std::nullopt, "file system NTFS", "файловая система NTFS"},
        {true, "os_changed", "Windows NT 6.1 (Build 7601)", "Windows NT 10.0 (Build 19045)",
         "Windows NT 6.1 (Build 7601) \u2192 Windows NT 10.0 (Build 19045)",
         "Windows NT 6.1 (Build 7601) \u2192 Windows NT 10.0 (Build 19045)"},
        {true, "not_seen", std::nullopt, "30", "not in the last 30 imports of its file",
         "не было в последних 30 импортах своего файла"},
        {true, "not_seen", std::nullopt, "21", "not in the last 21 imports of its file",
         "не было в последнем 21 импорте своего файла"},
        {true, "incomplete", std::nullopt, "line 153: a new run begins before this run's closing rule",
         "line 153: the next run began before this one's closing rule",
         "строка 153: следующий запуск начался до завершающей черты этого"},
        {true, "incomplete", std::nullopt, "the input ends at line 40 before this run's closing rule",
         "the file ends at line 40 before this run's closing rule",
         "файл кончается на строке 40, до завершающей черты запуска"},
        {true, "incomplete", std::nullopt, "line 7: not a line of the report: \"x\"",
         "line 7 is not as a report writes it", "строка 7 не такая, как её пишет отчёт"},
        {false, "physical_total_kb", "8388608", "16777216", "8 GB \u2192 16 GB",
         "8\u00a0ГБ \u2192 16\u00a0ГБ"},
        {false, "screen", "1366x768", "1920x1080", "1366 \u00d7 768 \u2192 1920 \u00d7 1080",
         "1366 \u00d7 768 \u2192 1920 \u00d7 1080"},
        {false, "drive_label", "", "DATA", "none \u2192 DATA", "нет \u2192 DATA"},
        {false, "drive_added", std::nullopt, "NTFS", "NTFS", "NTFS"},
    };
    for (const auto& c : cases)
        for (const auto language : {Language::English, Language::Russian}) {
            // Set before the words are made, since they are built in the language current at that
            // moment.
            InLanguage in(language);
            const Text words = c.flag ? flag_words(c.kind, c.before, c.after)
                                      : change_words(c.kind, c.before, c.after);
            EXPECT_EQ(to_utf8(words), language == Language::English ? c.english : c.russian)
                << c.kind << " " << c.after.value_or("");
        }
}

}  // namespace
}  // namespace kadmar::history
