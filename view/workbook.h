#pragma once
// The inventory as a workbook for people (--format xlsx): the runs, their drives and the hosts
// their scans found, one sheet each. Identifiers stay text (an ИНН keeps its leading zero, an
// address is never a date), figures are numbers, nothing is a formula. The rows are made here
// and go, as they are made, to an OS's spreadsheet library (xlsx_linux.cpp), which keeps them on
// disk: a workbook of any size takes the same small memory.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/text.h"
#include "inventory/reader.h"
#include "view/latest.h"
#include "view/spreadsheet_cell.h"

namespace kadmar {

// What a sheet can hold: a cell's text in UTF-16 units (a character beyond U+FFFF takes two),
// its rows with the header.
inline constexpr std::size_t kMaxCellUnits = 32767;
inline constexpr std::size_t kMaxSheetRows = 1048576;

// A column: its header, in the sheet's language, and the number format its cells show with.
struct SheetColumn {
    std::string header;
    std::string number_format;  // "@" text, "0" every digit, "#,##0" grouped, a date and time
    bool operator==(const SheetColumn&) const = default;
};

// A sheet as it shows and prints. A library that cannot honour a part of it leaves that part.
struct SheetLayout {
    std::string name;
    std::vector<SheetColumn> columns;
    bool freeze_header = true;  // the header row stays in view
    std::size_t header_lines = 1;  // the header row's height, in lines of text
    // Printed: landscape, every column on one page's width, the header row atop every page.
    bool landscape = true, fit_to_width = true, repeat_header = true;
    std::string footer;  // the printed page's foot: "&L" left, "&R" right, "&P" page, "&N" pages
};

// Where the sheets go. Rows of a sheet come in order; the widths once its last row is in.
class SheetWriter {
  public:
    virtual ~SheetWriter() = default;
    // A new sheet with its header row; its number for the calls below.
    virtual std::size_t add_sheet(const SheetLayout& layout) = 0;
    // A number cell's text is a decimal figure ("-12", "46391.5"), shown in its column's format.
    virtual void add_row(std::size_t sheet, const std::vector<SpreadsheetCell>& cells) = 0;
    // In characters, fitted to what each column holds.
    virtual void set_widths(std::size_t sheet, const std::vector<double>& widths) = 0;
};

class WorkbookBuilder {
  public:
    // `latest`: the runs come with how many runs of their machine were read.
    WorkbookBuilder(SheetWriter& out, bool latest, std::size_t rows_per_sheet = kMaxSheetRows - 1);
    void add(const InventoryRecord& run, std::optional<std::size_t> runs_seen = std::nullopt);
    // Writes the sheets of the facts and sets the widths of every sheet. The sheets are
    // "Машины", "Диски", "Узлы", and where any run has facts "Программы", "Диски (физические)",
    // "Модули памяти", "Мониторы", "Адаптеры" (the latest run with facts of each machine); one
    // that outgrows a sheet goes on in "Машины (2)"….
    void finish();

  private:
    struct Table {
        SheetLayout layout;
        std::size_t sheet = 0, rows = 0, parts = 1;  // the sheet being filled
        std::vector<std::size_t> widths;
    };
    void row(Table& t, const std::vector<SpreadsheetCell>& cells);
    void widths(Table& t);
    std::vector<SpreadsheetCell> names(const InventoryRecord& run) const;
    void keep_facts(const InventoryRecord& run);
    SheetWriter& out_;
    std::size_t per_sheet_;
    Table machines_, drives_, hosts_;
    std::vector<Table> facts_;  // the sheets of the facts, made once all runs are in
    LatestRuns with_facts_;     // the latest run with facts of each machine
    // Each machine's last software list written whole, with its hash.
    std::map<std::string, std::pair<std::string, std::string>> software_;
};

// A cell's text cut to what a sheet holds, and marked so where it was cut.
std::string sheet_text(std::string_view utf8);

// An ISO 8601 time ("2027-01-04T09:04:40+03:00") as a spreadsheet's date and time number, in
// decimals: the clock time it was written in, its offset left out; nothing when it is none.
std::optional<std::string> sheet_datetime(std::string_view iso);

// The number formats of the sheets' columns.
inline constexpr char kTextFormat[] = "@";          // stays text when a user edits the cell
inline constexpr char kWholeFormat[] = "0";         // every digit of a large figure, no exponent
inline constexpr char kGroupedFormat[] = "#,##0";   // digits grouped as the reader's locale does
inline constexpr char kTenthsFormat[] = "#,##0.0";  // grouped, with a tenth
inline constexpr char kDateTimeFormat[] = "dd.mm.yyyy hh:mm:ss";

// A workbook being written; close() gives the bytes of its .xlsx file, or why there are none.
class XlsxFile : public SheetWriter {
  public:
    virtual std::variant<std::string, Text> close() = 0;
};
// Starts a workbook, or says why it cannot.
using XlsxWriter = std::function<std::variant<std::unique_ptr<XlsxFile>, Text>()>;

}  // namespace kadmar
