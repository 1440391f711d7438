// The workbook's sheets before any library writes them: what is text, what is a number, what a
// sheet cannot hold.
#include "view/workbook.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kadmar {
namespace {

// The sheets as a library would be handed them.
struct Recorded final : SheetWriter {
    // One sheet as the builder handed it over, kept so that tests can compare it afterwards. The
    // headers are copied out of the layout so that a column can be found by plain string search.
    struct Sheet {
        std::string name;
        std::vector<std::string> columns;
        SheetLayout layout;
        std::vector<std::vector<SpreadsheetCell>> rows;
        // Empty until set_widths is called, which add_row takes as the sign that the sheet still
        // accepts rows.
        std::vector<double> widths;
    };
    std::vector<Sheet> sheets;
    // The returned index is the handle that add_row and set_widths receive later. It is also the
    // sheet's place in the vector, so sheets must stay in the order they were added.
    std::size_t add_sheet(const SheetLayout& layout) override {
        std::vector<std::string> headers;
        for (const auto& c : layout.columns) headers.push_back(c.header);
        sheets.push_back({layout.name, headers, layout, {}, {}});
        return sheets.size() - 1;
    }
    // The column of that header in a sheet, and its number format.
    std::size_t at(std::size_t sheet, std::string_view header) const {
        const auto& cols = sheets.at(sheet).columns;
        // A header that is not there gives the number of columns, one past the last. Callers
        // therefore compare the result with the column count before they index a row with it.
        return static_cast<std::size_t>(std::find(cols.begin(), cols.end(), header) - cols.begin());
    }
    void add_row(std::size_t sheet, const std::vector<SpreadsheetCell>& cells) override {
        // A fatal assertion leaves only this function: the late row is dropped and the test is
        // marked failed, but the builder runs on.
        ASSERT_TRUE(sheets.at(sheet).widths.empty()) << "a row after the widths";
        sheets.at(sheet).rows.push_back(cells);
    }
    void set_widths(std::size_t sheet, const std::vector<double>& widths) override {
        sheets.at(sheet).widths = widths;
    }
};

// Adds one record twice with small changes, giving rows 0 and 1 of the machine sheet. It then
// checks the kind, text and column format of chosen cells, and the page layout of all three
// sheets.
TEST(Workbook, CellsForPeople) {
    InventoryRecord r;
    r.run = 4;
    // Values that a spreadsheet would spoil if it read them itself: a formula, numbers whose
    // leading zeros would be lost, and a fraction that could turn into a date. The cases below
    // expect them unchanged as text.
    r.organization = {"=SUM(1)", "0274051582", "027401001", "007", "1/2"};
    r.stamped_at = "2027-01-04T09:04:40+03:00";
    r.drives = {{"C", 2, "NTFS", 1024, "DATA", -5}};
    // More than 32 bits can hold, so a narrowed count would show up as a different number.
    r.system.physical_total_kb = 137438953344ULL;
    r.hosts = std::vector<std::string>{"10.0.0.1", "10.0.0.2"};
    r.complete = true;
    Recorded out;
    WorkbookBuilder b(out, true);
    b.add(r, 3);
    // The record is changed after it was added. Row 0 must still say "Да" and row 1 "Нет", so the
    // builder cannot put off reading a record until finish().
    r.complete = false;
    r.stamped_at = "the 4th of January";  // not a time: shown as it is
    b.add(r, 3);
    b.finish();
    const auto& sheets = out.sheets;
    // Fatal, because the lines below index the three sheets without a bounds check.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "Машины");
    EXPECT_EQ(sheets[1].name, "Диски");
    EXPECT_EQ(sheets[2].name, "Узлы");
    constexpr auto N = CellKind::Number;
    constexpr auto T = CellKind::Text;
    // Cells are looked up by header, not by column number, so moving a column does not disturb the
    // table.
    const struct Case {
        std::size_t sheet, row;
        const char* header;
        SpreadsheetCell cell;
        std::string_view format;
    } cases[] = {
        {0, 0, "Запуск", {N, "4"}, kWholeFormat},
        {0, 0, "Организация", {T, "=SUM(1)"}, kTextFormat},  // a text cell: never run
        {0, 0, "ИНН", {T, "0274051582"}, kTextFormat},
        {0, 0, "Телефон", {T, "007"}, kTextFormat},
        {0, 0, "Адрес", {T, "1/2"}, kTextFormat},
        {0, 0, "Физическая память, КБ", {N, "137438953344"}, kGroupedFormat},
        {0, 0, "Физическая память доступно, КБ", {T, ""}, kGroupedFormat},  // not known
        {0, 0, "Дисков", {N, "1"}, kWholeFormat},
        {0, 0, "Найдено узлов", {N, "2"}, kWholeFormat},
        {0, 0, "Запуск полный", {T, "Да"}, kTextFormat},
        {0, 1, "Запуск полный", {T, "Нет"}, kTextFormat},
        {0, 0, "Дата отчета", {N, "46391.3782407408"}, kDateTimeFormat},
        {0, 1, "Дата отчета", {T, "the 4th of January"}, kDateTimeFormat},
        {0, 0, "Прочитано запусков", {N, "3"}, kWholeFormat},
        {1, 0, "Запуск", {N, "4"}, kWholeFormat},
        {1, 0, "Свободно, КБ", {N, "1024"}, kGroupedFormat},
        {1, 0, "Тип", {N, "2"}, kWholeFormat},
        {1, 0, "Серийный номер тома", {T, "-5"}, kTextFormat},  // a volume's serial names it
        {2, 1, "Узел", {T, "10.0.0.2"}, kTextFormat},
    };
    for (const auto& c : cases) {
        const std::size_t at = out.at(c.sheet, c.header);
        const auto& sheet = sheets[c.sheet];
        // These three checks end the test before a missing header, row or cell could be indexed
        // out of range.
        ASSERT_LT(at, sheet.columns.size()) << c.header;
        ASSERT_LT(c.row, sheet.rows.size()) << c.header;
        ASSERT_LT(at, sheet.rows[c.row].size()) << c.header;
        EXPECT_EQ(sheet.rows[c.row][at], c.cell) << c.header;
        // The format belongs to the column, not the cell. The unreadable date and the unknown
        // memory size are therefore text cells under a date or number format.
        EXPECT_EQ(sheet.layout.columns[at].number_format, c.format) << c.header;
    }
    // Two records with two hosts each, one row per host.
    EXPECT_EQ(sheets[2].rows.size(), 4u);
    // In UTF-8 each byte of a Cyrillic letter has its top bit set, so one such byte is enough to
    // pass the header check. It suits only the sheets made here: the facts sheets have headers
    // such as "IPv4" and "SSD", which would fail it.
    for (const auto& s : sheets) {
        EXPECT_EQ(s.widths.size(), s.columns.size()) << s.name;
        // Every column is headed in the sheet's language, none by a field's name.
        for (const auto& h : s.columns)
            EXPECT_TRUE(std::any_of(h.begin(), h.end(), [](char c) { return c & 0x80; })) << h;
        EXPECT_TRUE(s.layout.freeze_header && s.layout.landscape && s.layout.fit_to_width &&
                    s.layout.repeat_header)
            << s.name;
        EXPECT_NE(s.layout.footer.find(s.name), std::string::npos) << s.name;
    }
}

// For each computer name the latest run that carries facts supplies the facts sheets. Here PC-A is
// shown from run 2, since run 5 has none, and run 2's null software list is found in run 1 through
// the shared hash "aa". PC-B's hash "bb" matches no list, so it adds no program rows.
TEST(Workbook, FactsOfEachMachinesLatestRunWithFacts) {
    // An absent optional is a run without facts, while the string "null" is a facts text holding a
    // JSON null. Neither may add rows to the facts sheets.
    const auto run = [](std::size_t n, const char* computer, std::optional<std::string> facts) {
        InventoryRecord r;
        r.run = n;
        r.system.computer_name = computer;
        r.facts = std::move(facts);
        return r;
    };
    // Neighbouring raw strings join into one JSON text with nothing between them. Runs 1 and 2
    // give the disk a different model, size and health, so facts taken from the older run would be
    // noticed.
    const InventoryRecord runs[] = {
        run(1, "PC-A",
            R"({"software_sha256":"aa","software":[{"name":"bash","version":"5.1","publisher":)"
            R"("X","install_date":null,"size_bytes":2048}],"disks":[{"name":"sda","model":"Old",)"
            R"("serial":"S1","size_bytes":1073741824,"ssd":false,"health":"failing"}]})"),
        // The list unchanged since: not written again, named by its hash.
        run(2, "PC-A",
            R"({"software_sha256":"aa","software":null,"disks":[{"name":"sda","model":"New",)"
            R"("serial":"S2","size_bytes":500107862016,"ssd":true,"health":"good"}],"network":[)"
            R"({"name":"eth0","mac":"02:00:00:00:00:01","kind":"wired","speed_mbps":1000,)"
            R"("ipv4":["192.0.2.1/24","192.0.2.2/24"],"ipv6":[],"dhcp":true}],"memory":[)"
            R"({"slot":"DIMM 1","size_bytes":8589934592,"speed_mts":3200,"serial":null}]})"),
        // A list this reading never saw whole: none shown rather than another machine's.
        run(3, "PC-B", R"({"software_sha256":"bb","software":null,"monitors":[]})"),
        run(4, "PC-C", "null"),
        run(5, "PC-A", std::nullopt),  // a run without --facts leaves the facts as they were
    };
    Recorded out;
    WorkbookBuilder b(out, false);
    for (const auto& r : runs) b.add(r);
    b.finish();
    std::vector<std::pair<std::string, std::size_t>> shape;
    for (const auto& s : out.sheets) shape.emplace_back(s.name, s.rows.size());
    // The machine sheet has a row for each run, not for each machine. Sheets without rows, such as
    // "Мониторы", are still expected in their place.
    EXPECT_EQ(shape, (std::vector<std::pair<std::string, std::size_t>>{{"Машины", 5},
                                                                        {"Диски", 0},
                                                                        {"Узлы", 0},
                                                                        {"Программы", 1},
                                                                        {"Диски (физические)", 1},
                                                                        {"Модули памяти", 1},
                                                                        {"Мониторы", 0},
                                                                        {"Адаптеры", 1}}));
    constexpr auto N = CellKind::Number;
    constexpr auto T = CellKind::Text;
    // Sizes arrive in bytes and are divided by powers of 1024: 2048 becomes 2 KB, 8589934592
    // becomes 8192 MB, and 500107862016 / 1073741824 = 465.76 is shown as 465.8 GB. A JSON null or
    // an empty list gives an empty text cell.
    const struct Case {
        std::size_t sheet;
        const char* header;
        SpreadsheetCell cell;
    } cases[] = {
        {3, "Запуск", {N, "2"}},  // the latest run with facts; its list from run 1
        {3, "Имя компьютера", {T, "PC-A"}},
        {3, "Программа", {T, "bash"}},
        {3, "Установлена", {T, ""}},
        {3, "Размер, КБ", {N, "2"}},
        {4, "Модель", {T, "New"}},
        {4, "Размер, ГБ", {N, "465.8"}},
        {4, "SSD", {T, "Да"}},
        {4, "Состояние", {T, "исправен"}},
        {5, "Размер, МБ", {N, "8192"}},
        {5, "Частота, МТ/с", {N, "3200"}},
        {5, "Серийный номер", {T, ""}},
        {7, "Тип", {T, "проводной"}},
        {7, "Скорость, Мбит/с", {N, "1000"}},
        {7, "IPv4", {T, "192.0.2.1/24, 192.0.2.2/24"}},
        {7, "IPv6", {T, ""}},
        {7, "DHCP", {T, "Да"}},
    };
    for (const auto& c : cases) {
        ASSERT_LT(c.sheet, out.sheets.size());
        const auto& sheet = out.sheets[c.sheet];
        const std::size_t at = out.at(c.sheet, c.header);
        ASSERT_LT(at, sheet.columns.size()) << sheet.name << ": " << c.header;
        ASSERT_FALSE(sheet.rows.empty()) << sheet.name;
        EXPECT_EQ(sheet.rows[0].at(at), c.cell) << sheet.name << ": " << c.header;
    }
    // Sheets that received no rows must get their widths too.
    for (const auto& s : out.sheets) EXPECT_EQ(s.widths.size(), s.columns.size()) << s.name;
}

// When each run was last seen, and from what: the facts line's time, else the stamp, else the
// store's import; and the OS by its name where it is a Windows the rule knows.
TEST(Workbook, LastSeenAndTheOsName) {
    constexpr auto N = CellKind::Number;
    constexpr auto T = CellKind::Text;
    const std::optional<std::string> none;
    // Each case becomes one record, so case i is row i of the machine sheet. In the first case the
    // three times fall on different days, so choosing the wrong source changes the number.
    const struct Case {
        std::optional<std::string> facts_time, stamped_at, imported_at;
        SpreadsheetCell seen, from;
    } cases[] = {
        {"2027-01-04T09:04:40+03:00", "2027-01-03T10:00:00+03:00", "2027-01-05T00:00:00.000Z",
         {N, "46391.3782407408"}, {T, "сведения"}},
        {none, "2027-01-04T09:04:40+03:00", "2027-01-05T00:00:00.000Z", {N, "46391.3782407408"},
         {T, "отметка"}},
        {none, none, "2027-01-04T09:04:40.120Z", {N, "46391.3782407408"}, {T, "импорт (UTC)"}},
        {none, "not a time", none, {T, "not a time"}, {T, "отметка"}},
        {none, none, none, {T, ""}, {T, ""}},
    };
    Recorded out;
    WorkbookBuilder b(out, false);
    for (const auto& c : cases) {
        InventoryRecord r;
        r.facts_time = c.facts_time;
        r.stamped_at = c.stamped_at;
        r.imported_at = c.imported_at;
        r.system.os = "Windows NT 6.1 (Build 7601)";
        b.add(r);
    }
    b.finish();
    const auto& sheet = out.sheets.at(0);
    const std::size_t seen = out.at(0, "Последний раз"), from = out.at(0, "Время из");
    ASSERT_LT(from, sheet.columns.size());
    EXPECT_EQ(sheet.layout.columns[seen].number_format, kDateTimeFormat);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sheet.rows.at(i).at(seen), cases[i].seen) << i;
        EXPECT_EQ(sheet.rows.at(i).at(from), cases[i].from) << i;
    }
    const std::size_t name = out.at(0, "Название ОС");
    ASSERT_LT(name, sheet.columns.size());
    // Only the start of the name is fixed here; what follows it is left open.
    EXPECT_TRUE(sheet.rows[0].at(name).text.starts_with("Windows 7")) << sheet.rows[0][name].text;
}

// The whole part counts days and the fraction is the time of day: 09:04:40 is 32680 seconds, and
// 32680 / 86400 = 0.37824074074... The tenth decimal is rounded up, giving 0.3782407408, so the
// value never falls short of its second. Fractions of a second are dropped. 1900-03-01 is day 61
// because spreadsheets count a 29 February 1900.
TEST(Workbook, TimesAsSpreadsheetDays) {
    const struct Case {
        std::string_view iso;
        std::optional<std::string> days;
    } cases[] = {
        {"2027-01-04T09:04:40+03:00", "46391.3782407408"},  // the clock's time, offset left out
        {"2027-01-04T09:04:40Z", "46391.3782407408"},
        {"2027-01-04T09:04:40.25-05:00", "46391.3782407408"},
        {"2024-02-29T23:59:59", "45351.9999884260"},
        {"1900-03-01T00:00:00", "61.0000000000"},
        {"2027-13-04T09:04:40", std::nullopt},
        {"2027-01-04 09:04", std::nullopt},
        {"", std::nullopt},
        {"20270104T090440", std::nullopt},
    };
    // A month of 13, a blank in place of the T, an empty string and the form without separators
    // all give no value.
    for (const auto& c : cases) EXPECT_EQ(sheet_datetime(c.iso), c.days) << c.iso;
}

// The limit is counted in UTF-16 units, neither bytes nor characters, and the cut mark counts
// towards it.
TEST(Workbook, WhatASheetCannotHoldIsCutOrGoesOn) {
    const std::string ascii(kMaxCellUnits + 10, 'a');
    std::string letters, wide, wide_fits;
    // The loop runs to the limit inclusive, so this is one letter too many. Each letter is one
    // unit but two bytes.
    for (std::size_t i = 0; i <= kMaxCellUnits; ++i) letters += "ж";
    // Beyond U+FFFF: two UTF-16 units each, as a spreadsheet counts them.
    for (std::size_t i = 0; i < kMaxCellUnits / 2; ++i) wide_fits += "\U0001F600";
    // The limit is odd, so the pairs that fit stop one unit short of it, and one more pair goes
    // one unit over. The mark " […]" takes 4 units, which leaves an odd number for the text. One
    // of those must stay unused, so the cell ends at the limit minus 1.
    wide = wide_fits + "\U0001F600";
    const struct Case {
        std::string text;
        std::size_t units;  // of the cell
        bool marked;
    } cases[] = {
        {std::string(kMaxCellUnits, 'a'), kMaxCellUnits, false},
        {ascii, kMaxCellUnits, true},
        {letters, kMaxCellUnits, true},  // cut between letters, never inside one
        {wide_fits + "a", kMaxCellUnits, false},
        {wide, kMaxCellUnits - 1, true},  // a pair is never split
    };
    for (const auto& c : cases) {
        const std::string cell = sheet_text(c.text);
        // Converting to UTF-16 makes size() count the same units as the limit.
        const Text t = from_utf8(cell);
        EXPECT_EQ(t.size(), c.units);
        EXPECT_EQ(cell.ends_with(" […]"), c.marked);
        EXPECT_EQ(to_utf8(t), cell);  // still whole UTF-8
    }
    // Rows past a sheet's last go on in the next sheet of the name, each with the header.
    Recorded out;
    // The last argument limits the rows of a sheet to 2. The header is not counted: five drives
    // are split 2, 2 and 1.
    WorkbookBuilder b(out, false, 2);
    InventoryRecord r;
    r.drives.resize(5);
    b.add(r);
    b.finish();
    const auto& sheets = out.sheets;
    std::vector<std::pair<std::string, std::size_t>> shape;
    for (const auto& s : sheets) shape.emplace_back(s.name, s.rows.size());
    // Continuation sheets are added only when a sheet overflows, so they come after "Узлы" and not
    // beside the sheet they continue.
    EXPECT_EQ(shape,
              (std::vector<std::pair<std::string, std::size_t>>{
                  {"Машины", 1}, {"Диски", 2}, {"Узлы", 0}, {"Диски (2)", 2}, {"Диски (3)", 1}}));
    for (const auto& s : sheets) {
        EXPECT_FALSE(s.columns.empty()) << s.name;
        EXPECT_EQ(s.widths.size(), s.columns.size()) << s.name;
    }
}

}  // namespace
}  // namespace kadmar
