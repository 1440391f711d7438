// The workbook's sheets before any library writes them: what is text, what is a number, what a
// sheet cannot hold.
#include "view/workbook.h"

#include <gtest/gtest.h>

namespace kadmar {
namespace {

// The sheets as a library would be handed them.
struct Recorded final : SheetWriter {
    struct Sheet {
        std::string name;
        std::vector<std::string> columns;
        std::vector<std::vector<SpreadsheetCell>> rows;
        std::vector<double> widths;
    };
    std::vector<Sheet> sheets;
    std::size_t add_sheet(const std::string& name,
                          const std::vector<std::string>& columns) override {
        sheets.push_back({name, columns, {}, {}});
        return sheets.size() - 1;
    }
    void add_row(std::size_t sheet, const std::vector<SpreadsheetCell>& cells) override {
        ASSERT_TRUE(sheets.at(sheet).widths.empty()) << "a row after the widths";
        sheets.at(sheet).rows.push_back(cells);
    }
    void set_widths(std::size_t sheet, const std::vector<double>& widths) override {
        sheets.at(sheet).widths = widths;
    }
};

TEST(Workbook, IdentifiersAreTextFiguresNumbers) {
    InventoryRecord r;
    r.run = 4;
    r.organization = {"=SUM(1)", "0274051582", "027401001", "007", "1/2"};
    r.drives = {{"C", 2, "NTFS", 1024, "DATA", -5}};
    r.system.physical_total_kb = 137438953344ULL;
    r.hosts = std::vector<std::string>{"10.0.0.1", "10.0.0.2"};
    Recorded out;
    WorkbookBuilder b(out, true);
    b.add(r, 3);
    b.finish();
    const auto& sheets = out.sheets;
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "Машины");
    EXPECT_EQ(sheets[1].name, "Диски");
    EXPECT_EQ(sheets[2].name, "Узлы");
    constexpr auto N = CellKind::Number;
    constexpr auto T = CellKind::Text;
    const auto& run = sheets[0].rows.at(0);
    const struct Case {
        const char* column;
        SpreadsheetCell cell;
    } cases[] = {
        {"run", {N, "4"}},          {"organization", {T, "=SUM(1)"}},  // a text cell: never run
        {"inn", {T, "0274051582"}}, {"tel", {T, "007"}},
        {"address", {T, "1/2"}},    {"physical_total_kb", {N, "137438953344"}},
        {"drives", {N, "1"}},       {"hosts", {N, "2"}},
        {"runs_seen", {N, "3"}},
    };
    for (const auto& c : cases) {
        const auto& cols = sheets[0].columns;
        const auto at = std::find(cols.begin(), cols.end(), c.column) - cols.begin();
        ASSERT_LT(static_cast<std::size_t>(at), run.size()) << c.column;
        EXPECT_EQ(run[static_cast<std::size_t>(at)], c.cell) << c.column;
    }
    // A volume's serial names it: text, as the drive letter is.
    EXPECT_EQ(sheets[1].rows.at(0).back(), (SpreadsheetCell{T, "-5"}));
    EXPECT_EQ(sheets[1].rows.at(0)[7], (SpreadsheetCell{N, "1024"}));
    EXPECT_EQ(sheets[2].rows.size(), 2u);
    for (const auto& s : sheets) EXPECT_EQ(s.widths.size(), s.columns.size()) << s.name;
}

TEST(Workbook, WhatASheetCannotHoldIsCutOrGoesOn) {
    const std::string ascii(kMaxCellUnits + 10, 'a');
    std::string letters, wide, wide_fits;
    for (std::size_t i = 0; i <= kMaxCellUnits; ++i) letters += "ж";
    // Beyond U+FFFF: two UTF-16 units each, as a spreadsheet counts them.
    for (std::size_t i = 0; i < kMaxCellUnits / 2; ++i) wide_fits += "\U0001F600";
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
        const Text t = from_utf8(cell);
        EXPECT_EQ(t.size(), c.units);
        EXPECT_EQ(cell.ends_with(" […]"), c.marked);
        EXPECT_EQ(to_utf8(t), cell);  // still whole UTF-8
    }
    // Rows past a sheet's last go on in the next sheet of the name, each with the header.
    Recorded out;
    WorkbookBuilder b(out, false, 2);
    InventoryRecord r;
    r.drives.resize(5);
    b.add(r);
    b.finish();
    const auto& sheets = out.sheets;
    std::vector<std::pair<std::string, std::size_t>> shape;
    for (const auto& s : sheets) shape.emplace_back(s.name, s.rows.size());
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
