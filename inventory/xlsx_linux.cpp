/*
 * Writes the sheets to an .xlsx file through libxlsxwriter and returns its bytes, or a message
 * saying why there are none. The library is opened at each call and its functions looked up by
 * name, so its absence shows as an error of this call. Library holds the handle and the function
 * pointers and unloads on destruction, so it must outlive the workbook and the library's error
 * texts. The library fills a temporary file, which is read back only after the workbook is closed.
 */
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "inventory/xlsx.h"

namespace kadmar {
namespace {

// The few functions used, found in the library loaded for this one workbook.
struct Library {
    void* handle = nullptr;
    // The types come from the header at build time and the functions from the library found at run
    // time, so the two must agree on the signatures.
    decltype(&workbook_new_opt) new_workbook = nullptr;
    decltype(&workbook_add_worksheet) add_worksheet = nullptr;
    decltype(&workbook_add_format) add_format = nullptr;
    decltype(&format_set_bold) set_bold = nullptr;
    decltype(&format_set_num_format) set_num_format = nullptr;
    decltype(&worksheet_write_string) write_string = nullptr;
    decltype(&worksheet_write_number) write_number = nullptr;
    decltype(&worksheet_freeze_panes) freeze_panes = nullptr;
    decltype(&worksheet_set_column) set_column = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&lxw_strerror) error_text = nullptr;

    // dlsym gives an untyped pointer, so nothing checks that name is the function f was declared
    // for.
    template <class F>
    bool find(F& f, const char* name) {
        f = reinterpret_cast<F>(::dlsym(handle, name));
        return f != nullptr;
    }
    // Tries the versioned name first. The search stops at the first function not found and leaves
    // the later pointers null, so after false none may be called; the destructor still closes a
    // handle that was opened. RTLD_NOW makes an unresolved symbol fail here and not in the middle
    // of a workbook.
    bool load() {
        handle = ::dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) handle = ::dlopen("libxlsxwriter.so", RTLD_NOW | RTLD_LOCAL);
        return handle != nullptr && find(new_workbook, "workbook_new_opt") &&
               find(add_worksheet, "workbook_add_worksheet") &&
               find(add_format, "workbook_add_format") && find(set_bold, "format_set_bold") &&
               find(set_num_format, "format_set_num_format") &&
               find(write_string, "worksheet_write_string") &&
               find(write_number, "worksheet_write_number") &&
               find(freeze_panes, "worksheet_freeze_panes") &&
               find(set_column, "worksheet_set_column") && find(close, "workbook_close") &&
               find(error_text, "lxw_strerror");
    }
    ~Library() {
        if (handle != nullptr) ::dlclose(handle);
    }
};

// dlerror may return null when it has nothing to report; that becomes an empty text.
Text native_text(const char* s) {
    return from_utf8(s == nullptr ? "" : s);
}

}  // namespace

std::variant<std::string, Text> write_xlsx(const std::vector<Sheet>& sheets) {
    Library lib;
    if (!lib.load())
        return u"the xlsx library (libxlsxwriter) cannot be loaded: " + native_text(::dlerror());
    // The library writes a file of its own: one in the temporary folder, read back and removed.
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string path = dir + "/kadmar-xlsx-XXXXXX";
    // mkstemp puts the chosen name over the X's in path and creates the file, which keeps the name
    // taken. The library opens it by path, so the descriptor is not needed.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return u"cannot make a temporary file in " + from_utf8(dir);
    ::close(fd);
    lxw_workbook_options options{};
    // In this mode the library cannot go back to an earlier row, so the header is written first
    // and the rows from top to bottom.
    options.constant_memory = 1;  // rows go to disk as they are written
    // The library's own scratch files go to the same folder as the workbook.
    options.tmpdir = dir.data();
    options.use_zip64 = 1;
    lxw_workbook* book = lib.new_workbook(path.c_str(), &options);
    if (book == nullptr) {
        ::unlink(path.c_str());
        return u"cannot start the workbook";
    }
    // The formats belong to the workbook, which frees them when it is closed.
    lxw_format* header = lib.add_format(book);
    lib.set_bold(header);
    lxw_format* as_text = lib.add_format(book);
    lib.set_num_format(as_text, "@");  // stays text when a user edits the cell
    lxw_format* whole = lib.add_format(book);
    lib.set_num_format(whole, "0");  // every digit of a large figure, never an exponent
    for (const Sheet& s : sheets) {
        lxw_worksheet* sheet = lib.add_worksheet(book, s.name.c_str());
        if (sheet == nullptr) continue;
        for (std::size_t c = 0; c < s.columns.size(); ++c)
            lib.set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           c < s.widths.size() ? s.widths[c] : 12, nullptr);
        lib.freeze_panes(sheet, 1, 0);  // the header row stays in view
        for (std::size_t c = 0; c < s.columns.size(); ++c)
            lib.write_string(sheet, 0, static_cast<lxw_col_t>(c), s.columns[c].c_str(), header);
        // Row 0 is the header, so r goes to row r + 1: a full sheet of 1048575 rows ends at index
        // 1048575, the last a sheet has.
        for (std::size_t r = 0; r < s.rows.size(); ++r) {
            const auto row = static_cast<lxw_row_t>(r + 1);
            for (std::size_t c = 0; c < s.rows[r].size(); ++c) {
                const SpreadsheetCell& cell = s.rows[r][c];
                const auto col = static_cast<lxw_col_t>(c);
                // A missing value stays a blank cell.
                if (cell.text.empty()) continue;
                // A number cell is a double, exact for whole figures up to 2^53; identifiers come
                // as text cells and keep every digit.
                if (cell.kind == CellKind::Number)
                    lib.write_number(sheet, row, col, std::strtod(cell.text.c_str(), nullptr),
                                     whole);
                else
                    lib.write_string(sheet, row, col, cell.text.c_str(), as_text);
            }
        }
    }
    // Closing assembles the file and frees the workbook, so the file is complete only now and book
    // must not be used again.
    const lxw_error closed = lib.close(book);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ::unlink(path.c_str());
    // Checked after the file is removed, so a failed workbook leaves nothing behind either.
    if (closed != LXW_NO_ERROR) return u"cannot write the workbook: " + native_text(lib.error_text(closed));
    return bytes.str();
}

}  // namespace kadmar
