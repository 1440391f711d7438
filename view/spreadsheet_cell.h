#pragma once
// One cell of an output meant for a spreadsheet. A spreadsheet evaluates a cell whose text
// begins with "=", "+", "-", "@", TAB or CR, so a label read from a USB stick or a typed field
// could run a formula or a command on the reader's machine. The plain CSV and the JSON Lines
// keep every value exactly; only the spreadsheet outputs pass their cells through here.
#include <string>
#include <string_view>

namespace kadmar {

enum class CellKind { Number, Text };

struct SpreadsheetCell {
    CellKind kind = CellKind::Text;
    std::string text;  // UTF-8, as the cell shows it
    bool operator==(const SpreadsheetCell&) const = default;
};

// `value` (UTF-8) as a cell of the kind asked for. A number is an optional "-" and decimal
// digits, with an optional "." and more digits, and stays as it is. Anything else is text; text
// that would begin a formula gets a leading apostrophe, which spreadsheets take as "this is
// text" and show. A value asked for as a number that is not one is text.
SpreadsheetCell spreadsheet_cell(std::string_view value, CellKind asked);

}  // namespace kadmar
