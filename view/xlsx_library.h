#pragma once
// The workbook written by libxlsxwriter, for both programs: the library is loaded at run time
// on Linux (xlsx_linux.cpp) and linked into kadmar.exe (xlsx_win32.cpp); each OS gives it the
// scratch file it writes into.
#include <xlsxwriter.h>

#include <memory>
#include <string>
#include <variant>

#include "view/workbook.h"

namespace kadmar {

// The few functions used.
struct XlsxApi {
    decltype(&workbook_new_opt) new_workbook = nullptr;
    decltype(&workbook_add_worksheet) add_worksheet = nullptr;
    decltype(&workbook_add_format) add_format = nullptr;
    decltype(&format_set_bold) set_bold = nullptr;
    decltype(&format_set_num_format) set_num_format = nullptr;
    decltype(&format_set_text_wrap) set_text_wrap = nullptr;
    decltype(&format_set_align) set_align = nullptr;
    decltype(&worksheet_write_string) write_string = nullptr;
    decltype(&worksheet_write_number) write_number = nullptr;
    decltype(&worksheet_freeze_panes) freeze_panes = nullptr;
    decltype(&worksheet_set_column) set_column = nullptr;
    decltype(&worksheet_set_row) set_row = nullptr;
    decltype(&worksheet_set_landscape) set_landscape = nullptr;
    decltype(&worksheet_set_paper) set_paper = nullptr;
    decltype(&worksheet_fit_to_pages) fit_to_pages = nullptr;
    decltype(&worksheet_repeat_rows) repeat_rows = nullptr;
    decltype(&worksheet_set_footer) set_footer = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&lxw_strerror) error_text = nullptr;
};

// The file the library writes the workbook into (it writes files only), its temporary files'
// folder, and the workbook's bytes read back once it is closed. Removed with the object.
class XlsxScratch {
  public:
    virtual ~XlsxScratch() = default;
    virtual const char* name() const = 0;    // as the library opens it
    virtual const char* folder() const = 0;  // for the library's own temporary files
    virtual std::variant<std::string, Text> bytes() = 0;
    // The library's own "[ERROR]" lines kept off standard error while it works: the program
    // says what went wrong in one line of its own.
    virtual void quiet(bool) {}
};

// A workbook in constant memory (rows go to disk as they are written), or why none can start.
std::variant<std::unique_ptr<XlsxFile>, Text> start_library_xlsx(
    const XlsxApi& api, std::unique_ptr<XlsxScratch> scratch);

}  // namespace kadmar
