#pragma once
// The inventory as a workbook for people (--format xlsx): the runs, their drives and the hosts
// their scans found, one sheet each. Identifiers stay text (an ИНН keeps its leading zero, an
// address is never a date), figures are numbers, nothing is a formula. The sheets are built
// here; an OS's spreadsheet library writes them (xlsx_linux.cpp).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/text.h"
#include "inventory/reader.h"
#include "inventory/spreadsheet_cell.h"

namespace kadmar {

// What a sheet can hold: a cell's characters, its rows with the header.
inline constexpr std::size_t kMaxCellChars = 32767;
inline constexpr std::size_t kMaxSheetRows = 1048576;

struct Sheet {
    std::string name;
    std::vector<std::string> columns;
    std::vector<double> widths;  // in characters, fitted to what the column holds
    std::vector<std::vector<SpreadsheetCell>> rows;
};

class WorkbookBuilder {
  public:
    // A run, with how many runs of its machine were read (--latest).
    void add(const InventoryRecord& run, std::optional<std::size_t> runs_seen = std::nullopt);
    // The sheets "Машины", "Диски", "Узлы"; one that outgrows a sheet goes on in "Машины (2)"...
    std::vector<Sheet> take(std::size_t rows_per_sheet = kMaxSheetRows - 1);

  private:
    struct Table {
        std::string name;
        std::vector<std::string> columns;
        std::vector<std::vector<SpreadsheetCell>> rows;
    };
    Table machines_{"Машины", {}, {}}, drives_{"Диски", {}, {}}, hosts_{"Узлы", {}, {}};
    bool latest_ = false;
};

// A cell's text cut to what a sheet holds, and marked so where it was cut.
std::string sheet_text(std::string_view utf8);

// The bytes of an .xlsx file of the sheets, or why there are none.
using XlsxWriter = std::function<std::variant<std::string, Text>(const std::vector<Sheet>&)>;

}  // namespace kadmar
