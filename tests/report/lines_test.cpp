// The system block's lines, built from facts handed in.
#include <gtest/gtest.h>

#include <vector>

#include "report/drive_lines.h"
#include "report/font_lines.h"
#include "report/regional_lines.h"
#include "report/sys_lines.h"
#include "tests/support/fakes.h"
#include "tests/support/sample_facts.h"

namespace kadmar {
namespace {

using test::FakeHost;
using test::FakeView;
using test::utf8;

constexpr char16_t kNbsp[] = u"\u00A0";

// The lines one collector wrote, through the real writer into a fake file: what it has
// gathered so far is written when the file is looked at.
struct Collector {
    FakeHost host;
    FakeView view;
    Report report{host, view, u"/r/"};
    // Asking for the file writes what is still gathered, so a call in the middle of a collector
    // brings its lines into the file early. The test of the reading order relies on this.
    Text file() {
        report.flush();
        return host.files[report.path()];
    }
};

// A missing fact takes its label with it, except for the name part, whose label stays. Free space
// of 0 is a known fact and is written, unlike one that could not be read. A share takes the place
// of the volume name, also when the drive type is unknown.
TEST(DriveLine, PiecesDropWithTheFactsThatCannotBeRead) {
    DriveFacts fixed{u"C", 2, u"NTFS", 1048576, std::nullopt, u"SYSTEM", 0x1234ABCD};
    DriveFacts no_media{u"A", 1, {}, {}, {}, {}, {}};
    DriveFacts network{u"Z", 3, u"NTFS", 0, u"\\\\srv\\share", u"label not used", -1};
    // 5000000000 bytes are 4882812.5 kilobytes, and the half is rounded up to 4882813. The volume
    // name was read but is empty, so nothing follows its label.
    DriveFacts unlabeled{u"D", 2, u"FAT32", 5'000'000'000ULL, {}, u"", -1414717900};
    DriveFacts no_type{u"/mnt/x", {}, u"nfs4", {}, u"srv:/export", u"vol", {}};
    struct Case {
        const char* what;
        DriveFacts drive;
        Text line;
    };
    const std::vector<Case> cases = {
        {"ready fixed drive: all seventeen pieces", fixed,
         u" Диск: C\t Тип: 2\t Ф.С.: NTFS\tСвоб.: 1\u00A0024 Кб. Имя :    SYSTEM\t SN: 305441741"},
        {"removable without media", no_media, u" Диск: A\t Тип: 1\t Кб. Имя :    \t"},
        {"network drive shows its share; free space 0", network,
         u" Диск: Z\t Тип: 3\t Ф.С.: NTFS\tСвоб.: 0 Кб. Имя :    \\\\srv\\share\t SN: -1"},
        {"unlabeled volume, negative serial, gigabytes grouped", unlabeled,
         u" Диск: D\t Тип: 2\t Ф.С.: FAT32\tСвоб.: 4\u00A0882\u00A0813 Кб. Имя :    \t SN: "
         u"-1414717900"},
        {"unreadable type takes the share name", no_type,
         u" Диск: /mnt/x\t Ф.С.: nfs4\t Кб. Имя :    srv:/export\t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(drive_line(c.drive, kNbsp, kGroupsOfThree)), utf8(c.line)) << c.what;
}

// The figure takes the locale's separator and its pattern of group sizes.
TEST(DriveLine, FreeSpaceGroupedAsTheLocaleGroups) {
    struct Case {
        const char* locale;
        Text separator;
        // Sizes count from the right, and a closing 0 repeats the size before it. With 3, 2, 0 the
        // figure 76764848 splits into 848, 64, 67 and 7, which reads 7,67,64,848. An empty pattern
        // puts in no separator, even when one is given.
        DigitGrouping grouping;
        Text figure;
    } cases[] = {
        {"Russian", kNbsp, {3, 0}, u"76\u00A0764\u00A0848"},
        {"American English", u",", {3, 0}, u"76,764,848"},
        {"Indian English", u",", {3, 2, 0}, u"7,67,64,848"},
        {"Swiss German", u"\u2019", {3, 0}, u"76\u2019764\u2019848"},
        {"no grouping (C)", u",", {}, u"76764848"},
    };
    // A whole number of kilobytes, so rounding cannot blur the grouping; the product needs more
    // than 32 bits, hence the ULL.
    const DriveFacts d{u"C", 2, u"NTFS", 76764848ULL * 1024, {}, u"", {}};
    for (const auto& c : cases)
        EXPECT_EQ(utf8(drive_line(d, c.separator, c.grouping)),
                  utf8(u" Диск: C\t Тип: 2\t Ф.С.: NTFS\tСвоб.: " + c.figure + u" Кб. Имя :    \t"))
            << c.locale;
}

// Halves go up: 511 bytes give 0, 512 give 1, and 1535 still give 1. The largest 64-bit value must
// give 18014398509481984, which rules out adding 512 before the division, since that sum would
// wrap round and end as 0.
TEST(DriveLine, FreeSpaceRoundsToNearestKilobyte) {
    struct Case {
        std::uint64_t bytes;
        Text figure;
    };
    const std::vector<Case> cases = {
        {0, u"0"},    {511, u"0"},         {512, u"1"},
        {1535, u"1"}, {1048576, u"1 024"}, {18446744073709551615ULL, u"18 014 398 509 481 984"}};
    for (const auto& c : cases)
        EXPECT_EQ(free_kilobytes(c.bytes, u" ", kGroupsOfThree), c.figure) << c.bytes;
}

TEST(Disks, OneLinePerDriveInOrder) {
    Collector run;
    FUN_Disks(run.report, {{u"C", 2, {}, {}, {}, {}, {}}, {u"D", 4, {}, {}, {}, {}, {}}}, u",",
              kGroupsOfThree);
    EXPECT_EQ(run.file(),
              u" Диск: C\t Тип: 2\t Кб. Имя :    \t\r\n Диск: D\t Тип: 4\t Кб. Имя :    \t\r\n");
}

RegionalFacts russian() {
    return test::russian_regional();
}

// The character is taken by position, the third of the date and time and the second of the number.
// In 1/5/2026 that is the digit 5, in PM 12:00:00 the blank, and 1<>1 yields only the first of its
// two signs. A text that is too short leaves the label with nothing after it.
TEST(Separators, CharacterAtItsPositionWhateverItIs) {
    struct Case {
        const char* what;
        Text date, time, number;
        std::array<Text, 3> lines;
    };
    const std::vector<Case> cases = {
        {"Russian",
         u"22.12.2026",
         u"12:00:00",
         u"1,1",
         {u" Разделитель Даты .", u" Разделитель Времени :", u" Разделитель Десятичный ,"}},
        {"one-digit month first, designator first, long decimal separator",
         u"1/5/2026",
         u"PM 12:00:00",
         u"1<>1",
         {u" Разделитель Даты 5", u" Разделитель Времени  ", u" Разделитель Десятичный <"}},
        {"texts too short",
         u"1",
         u"",
         u"1",
         {u" Разделитель Даты ", u" Разделитель Времени ", u" Разделитель Десятичный "}},
    };
    for (const auto& c : cases) {
        RegionalFacts f;
        f.today_short_date = c.date;
        f.noon_long_time = c.time;
        f.one_point_one = c.number;
        EXPECT_EQ(separator_lines(f), c.lines) << c.what;
    }
}

TEST(Locale, TwentyLinesPaddedByTheirBases) {
    // The order is fixed: two identity texts, language, country, currency, date format, then seven
    // full and seven short day names, both from Monday. Checks by index, as in the next test,
    // depend on it.
    const auto lines = locale_lines(u"PC-01", u"C:\\WINDOWS", russian());
    const Text expected[20] = {
        u" Имя компьютера: _____________PC-01",
        u" Путь к Windows: _____________C:\\WINDOWS",
        u" Язык: _______________________Russian",
        u" Страна: _____________________Russia",
        u" Денежный символ: ____________₽",
        u" Формат даты: ________________d MMMM yyyy 'г.'",
        u" Полное название дней недели: _понедельник",
        u" Полное название дней недели: _вторник",
        u" Полное название дней недели: _среда",
        u" Полное название дней недели: _четверг",
        u" Полное название дней недели: _пятница",
        u" Полное название дней недели: _суббота",
        u" Полное название дней недели: _воскресенье",
        u" Короткое название дней недели: _Пн",
        u" Короткое название дней недели: _Вт",
        u" Короткое название дней недели: _Ср",
        u" Короткое название дней недели: _Чт",
        u" Короткое название дней недели: _Пт",
        u" Короткое название дней недели: _Сб",
        u" Короткое название дней недели: _Вс",
    };
    for (int i = 0; i < 20; ++i) EXPECT_EQ(utf8(lines[i]), utf8(expected[i])) << i;
}

// The two identity helpers fall back differently: a missing computer name becomes (Not Known), a
// missing Windows folder an empty text. Locale items that failed keep their label and underscores.
// A name of 254 characters passes through whole.
TEST(Locale, FailedItemsAndIdentityFallBackToEmptyOrNotKnown) {
    RegionalFacts f;  // every query failed
    const auto lines = locale_lines(FUN_Comp_Name(std::nullopt), FUN_Win_Dir(std::nullopt), f);
    EXPECT_EQ(lines[0], u" Имя компьютера: _____________(Not Known)");
    EXPECT_EQ(lines[1], u" Путь к Windows: _____________");
    EXPECT_EQ(lines[5], u" Формат даты: ________________");
    EXPECT_EQ(lines[19], u" Короткое название дней недели: _");
    EXPECT_EQ(FUN_Comp_Name(Text(254, u'n')), Text(254, u'n'));
}

TEST(Screen, SizeOrNoNumbers) {
    EXPECT_EQ(screen_line(ScreenFacts{1920, 1080}), u" Разрешение экрана: __________1920 X 1080");
    EXPECT_EQ(screen_line(std::nullopt), u" Разрешение экрана: __________ X ");
}

// An id outside the table gives no platform word, so the value for 3 begins with 5.1 directly. The
// numbers are signed and written as they come, hence Build -1.
TEST(Version, PlatformWordAndNumbers) {
    // The Windows platform ids, then Linux's own word.
    struct Case {
        std::int64_t platform;  // -1: the word "Linux "
        std::int64_t major, minor, build;
        const char16_t* line;
    } const cases[] = {
        {2, 10, 0, 19045, u" Версия ОС __________________Windows NT 10.0 (Build 19045)"},
        {1, 4, 10, 67766446, u" Версия ОС __________________Windows 95 4.10 (Build 67766446)"},
        {0, 3, 11, 0, u" Версия ОС __________________Windows 32s 3.11 (Build 0)"},
        {3, 5, 1, -1, u" Версия ОС __________________5.1 (Build -1)"},
        {-1, 6, 1, 0, u" Версия ОС __________________Linux 6.1 (Build 0)"},
    };
    for (const auto& c : cases) {
        VersionFacts v;
        // The sign is tested before the cast, because -1 as an unsigned 32-bit value would become
        // 4294967295 and be looked up as an id.
        v.platform_word = c.platform < 0
                              ? Text(u"Linux ")
                              : windows_platform_word(static_cast<std::uint32_t>(c.platform));
        v.major = c.major;
        v.minor = c.minor;
        v.build = c.build;
        EXPECT_EQ(utf8(version_line(v)), utf8(c.line));
    }
}

// A name wins over the type code, but an empty name counts as none: with 586 it gives the Pentium
// text. A code outside the table, such as 8664, leaves the bare label, the same as no code at all.
TEST(Processor, NameFirstThenTypeTable) {
    struct Case {
        const char16_t* name;  // nullptr: no name
        std::int64_t type;     // -1: no type code
        const char16_t* line;
    } const cases[] = {
        {u"AMD Ryzen 7 5800X 8-Core Processor", 586,
         u" Процессор : AMD Ryzen 7 5800X 8-Core Processor"},
        {nullptr, 386, u" Процессор : Intel 386"},
        {nullptr, 486, u" Процессор : Intel 486"},
        {u"", 586, u" Процессор : Intel  Pentium"},
        {nullptr, 4000, u" Процессор : MIPS R4000"},
        {nullptr, 21064, u" Процессор : DEC Alpha 21064"},
        {nullptr, 8664, u" Процессор : "},
        {nullptr, -1, u" Процессор : "},
    };
    for (const auto& c : cases) {
        ProcessorFacts p;
        if (c.name) p.name = Text(c.name);
        if (c.type >= 0) p.type = static_cast<std::uint32_t>(c.type);
        EXPECT_EQ(utf8(processor_line(p)), utf8(c.line));
    }
}

// Memory is cut down to whole kilobytes, not rounded as free disk space is: 4294967295 bytes give
// 4,194,303. Below 1024 bytes no digit is written, so 1023 leaves only the K, while a figure that
// could not be read loses the K as well.
TEST(Memory, FourLinesWithFiguresInKilobytes) {
    const MemoryFacts m{1023, 1024 * 1000, 5ULL << 32, std::nullopt};
    const std::array<Text, 4> expected = {
        u" Полная Физическая Память: ____K",
        u" Доступная Физическая Память: ____1\u00A0000K",
        u" Полная Виртуальная Память:  ____20\u00A0971\u00A0520K",
        u" Доступная  Виртуальная Память: _______",
    };
    EXPECT_EQ(memory_lines(m, kNbsp), expected);
    EXPECT_EQ(memory_figure(1024, u","), u"1");
    EXPECT_EQ(memory_figure(4294967295ULL, u","), u"4,194,303");
}

// The processor and memory sources look at the file while FUN_Sys_Info is running. Each must find
// just the lines before its own, so reading all the facts first and writing afterwards would fail
// here.
TEST(SysInfo, EachFactReadAfterThePreviousLineIsWritten) {
    Collector run;
    std::vector<Text> seen;  // the file as each source found it
    SysInfoSources s;
    s.version = [] { return VersionFacts{u"Linux ", 6, 1, 0}; };
    s.processor = [&] {
        seen.push_back(run.file());
        return ProcessorFacts{u"CPU", {}};
    };
    s.memory = [&] {
        seen.push_back(run.file());
        return MemoryFacts{2048, 1024, {}, {}};
    };
    EXPECT_TRUE(FUN_Sys_Info(run.report, s, u" "));
    const Text version = u" Версия ОС __________________Linux 6.1 (Build 0)\r\n";
    const Text cpu = u" Процессор : CPU\r\n";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], version);
    EXPECT_EQ(seen[1], version + cpu);
    EXPECT_EQ(run.file(), version + cpu +
                              u" Полная Физическая Память: ____2K\r\n"
                              u" Доступная Физическая Память: ____1K\r\n"
                              u" Полная Виртуальная Память:  ____\r\n"
                              u" Доступная  Виртуальная Память: _______\r\n");
    EXPECT_TRUE(run.view.messages.empty());
}

// A missing version ends the collector before the processor is asked; the memory source is not
// even set.
TEST(SysInfo, FailedVersionQueryShowsItsMessageAndWritesNothing) {
    Collector run;
    bool asked = false;
    SysInfoSources s;
    s.version = [] { return std::nullopt; };
    s.processor = [&] {
        asked = true;
        return ProcessorFacts{};
    };
    EXPECT_FALSE(FUN_Sys_Info(run.report, s, u" "));
    EXPECT_EQ(run.view.messages, std::vector<Text>{u"Error Getting Version Information"});
    EXPECT_FALSE(asked);
    run.report.flush();
    // The path is counted, not read through file(), whose lookup with [] would itself create the
    // entry.
    EXPECT_EQ(run.host.files.count(run.report.path()), 0u);
}

// Names are neither sorted, filtered nor merged: the empty one gives a line and the second Arial
// is written again. An empty list gives no line, so no file comes into being.
TEST(Fonts, OneLinePerNameWrittenWhole) {
    Collector run;
    FUN_FONTS(run.report, {u"Arial", u"", u"НЕТ", u"Times New Roman", u"Arial"});
    EXPECT_EQ(run.file(), u" -  Arial\r\n -  \r\n -  НЕТ\r\n -  Times New Roman\r\n -  Arial\r\n");
    Collector none;
    FUN_FONTS(none.report, {});
    none.report.flush();
    EXPECT_EQ(none.host.files.count(none.report.path()), 0u);
}

}  // namespace
}  // namespace kadmar
