#include "view/spreadsheet_cell.h"

#include <gtest/gtest.h>

namespace kadmar {
namespace {

// What a spreadsheet is handed for each value, and so what its user sees: a text that would
// start a formula shows with the apostrophe in front, everything else as it came.
TEST(SpreadsheetCell, NoTextCellStartsAFormulaAndNumbersStayNumbers) {
    constexpr auto N = CellKind::Number;
    constexpr auto T = CellKind::Text;
    struct Case {
        const char* value;
        CellKind asked;
        SpreadsheetCell cell;
    } cases[] = {
        // Texts that a spreadsheet would evaluate.
        {"=HYPERLINK(\"http://x\",\"y\")", T, {T, "'=HYPERLINK(\"http://x\",\"y\")"}},
        {"+cmd|' /C calc'!A0", T, {T, "'+cmd|' /C calc'!A0"}},
        {"-2+3", T, {T, "'-2+3"}},
        {"@SUM(1)", T, {T, "'@SUM(1)"}},
        {"\t=1+1", T, {T, "'\t=1+1"}},
        {"\r=1+1", T, {T, "'\r=1+1"}},
        // The telephone as typed: shown as "'+7 (495) 123-45-67", never a sum.
        {"+7 (495) 123-45-67", T, {T, "'+7 (495) 123-45-67"}},
        // Texts that start otherwise stay exactly.
        {"8 (495) 123-45-67", T, {T, "8 (495) 123-45-67"}},
        {"ООО «Ромашка»", T, {T, "ООО «Ромашка»"}},
        {" =1+1", T, {T, " =1+1"}},  // a blank first: text to every spreadsheet
        {"a=b", T, {T, "a=b"}},
        {"'quoted", T, {T, "'quoted"}},
        {"", T, {T, ""}},
        // Numbers: a negative serial, a free size, a run number.
        {"-2023406815", N, {N, "-2023406815"}},
        {"51380224", N, {N, "51380224"}},
        {"0", N, {N, "0"}},
        {"-0.5", N, {N, "-0.5"}},
        // What is asked as a number but is none becomes safe text.
        {"-1+cmd|' /C calc'!A0", N, {T, "'-1+cmd|' /C calc'!A0"}},
        {"-", N, {T, "'-"}},
        {"1.", N, {T, "1."}},
        {"1e5", N, {T, "1e5"}},
        {"", N, {T, ""}},
        // A number that came as text (a volume label "-12") is text and shown as such.
        {"-12", T, {T, "'-12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(spreadsheet_cell(c.value, c.asked), c.cell);
    }
}

}  // namespace
}  // namespace kadmar
