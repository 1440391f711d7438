#include "view/spreadsheet_cell.h"

#include <algorithm>

namespace kadmar {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_number(std::string_view s) {
    if (s.starts_with('-')) s.remove_prefix(1);
    const auto point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view part =
        point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (whole.empty() || !std::all_of(whole.begin(), whole.end(), is_digit)) return false;
    return point == std::string_view::npos ||
           (!part.empty() && std::all_of(part.begin(), part.end(), is_digit));
}

// What makes a spreadsheet read a cell as a formula (or, after TAB or CR, as one once it trims
// the cell).
bool starts_formula(std::string_view s) {
    return !s.empty() && std::string_view("=+-@\t\r").find(s.front()) != std::string_view::npos;
}

}  // namespace

SpreadsheetCell spreadsheet_cell(std::string_view value, CellKind asked) {
    if (asked == CellKind::Number && is_number(value))
        return {CellKind::Number, std::string(value)};
    std::string text;
    if (starts_formula(value)) text = "'";
    text += value;
    return {CellKind::Text, std::move(text)};
}

}  // namespace kadmar
