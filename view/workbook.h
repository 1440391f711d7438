#pragma once
// The inventory as a workbook for people (--format xlsx): the runs, their drives and the hosts
// their scans found, one sheet each. Identifiers stay text (an ИНН keeps its leading zero, an
// address is never a date), figures are numbers, nothing is a formula. The rows are made here
// and go, as they are made, to an OS's spreadsheet library (xlsx_linux.cpp), which keeps them on
// disk: a workbook of any size takes the same small memory.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/text.h"
#include "inventory/reader.h"
#include "view/spreadsheet_cell.h"

namespace kadmar {

// What a sheet can hold: a cell's text in UTF-16 units (a character beyond U+FFFF takes two),
// its rows with the header.
inline constexpr std::size_t kMaxCellUnits = 32767;
inline constexpr std::size_t kMaxSheetRows = 1048576;

// Where the sheets go. Rows of a sheet come in order; the widths once its last row is in.
class SheetWriter {
  public:
    virtual ~SheetWriter() = default;
    // A new sheet with its header row; its number for the calls below.
    virtual std::size_t add_sheet(const std::string& name,
                                  const std::vector<std::string>& columns) = 0;
    virtual void add_row(std::size_t sheet, const std::vector<SpreadsheetCell>& cells) = 0;
    // In characters, fitted to what each column holds.
    virtual void set_widths(std::size_t sheet, const std::vector<double>& widths) = 0;
};

class WorkbookBuilder {
  public:
    // `latest`: the runs come with how many runs of their machine were read.
    WorkbookBuilder(SheetWriter& out, bool latest, std::size_t rows_per_sheet = kMaxSheetRows - 1);
    void add(const InventoryRecord& run, std::optional<std::size_t> runs_seen = std::nullopt);
    // Sets the widths of every sheet. The sheets are "Машины", "Диски", "Узлы"; one that
    // outgrows a sheet goes on in "Машины (2)"….
    void finish();

  private:
    struct Table {
        std::string name;
        std::vector<std::string> columns;
        std::size_t sheet = 0, rows = 0, parts = 1;  // the sheet being filled
        std::vector<std::size_t> widths;
    };
    void row(Table& t, const std::vector<SpreadsheetCell>& cells);
    void widths(Table& t);
    SheetWriter& out_;
    std::size_t per_sheet_;
    Table machines_, drives_, hosts_;
};

// A cell's text cut to what a sheet holds, and marked so where it was cut.
std::string sheet_text(std::string_view utf8);

// A workbook being written; close() gives the bytes of its .xlsx file, or why there are none.
class XlsxFile : public SheetWriter {
  public:
    virtual std::variant<std::string, Text> close() = 0;
};
// Starts a workbook, or says why it cannot.
using XlsxWriter = std::function<std::variant<std::unique_ptr<XlsxFile>, Text>()>;

}  // namespace kadmar
