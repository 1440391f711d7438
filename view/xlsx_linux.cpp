#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/loaded_library_linux.h"
#include "base/messages.h"
#include "view/xlsx.h"

namespace kadmar {
namespace {

// The few functions used, bound in the library loaded the first time a workbook is asked for.
struct Library {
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

    bool bind(LoadedLibrary& lib) {
        lib.bind(new_workbook, "workbook_new_opt");
        lib.bind(add_worksheet, "workbook_add_worksheet");
        lib.bind(add_format, "workbook_add_format");
        lib.bind(set_bold, "format_set_bold");
        lib.bind(set_num_format, "format_set_num_format");
        lib.bind(set_text_wrap, "format_set_text_wrap");
        lib.bind(set_align, "format_set_align");
        lib.bind(write_string, "worksheet_write_string");
        lib.bind(write_number, "worksheet_write_number");
        lib.bind(freeze_panes, "worksheet_freeze_panes");
        lib.bind(set_column, "worksheet_set_column");
        lib.bind(set_row, "worksheet_set_row");
        lib.bind(set_landscape, "worksheet_set_landscape");
        lib.bind(set_paper, "worksheet_set_paper");
        lib.bind(fit_to_pages, "worksheet_fit_to_pages");
        lib.bind(repeat_rows, "worksheet_repeat_rows");
        lib.bind(set_footer, "worksheet_set_footer");
        lib.bind(close, "workbook_close");
        lib.bind(error_text, "lxw_strerror");
        return lib.complete();
    }
    // The runtime package's name first, then the development link other systems may have.
    bool load() {
        LoadedLibrary runtime("libxlsxwriter.so.4");
        if (bind(runtime)) return true;
        LoadedLibrary any("libxlsxwriter.so");
        return bind(any);
    }
};

Text native_text(const char* s) {
    return from_utf8(s == nullptr ? "" : s);
}

// Standard error sent nowhere while the library works: it prints its own "[ERROR]" lines
// there, and the program says what went wrong in one line of its own.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

  private:
    int saved_ = -1;
};

// A file of `dir` without a name, so that nothing is left behind however the program ends (a
// termination signal): O_TMPFILE where the file system has it, else a name removed at once.
// The library opens it by its /proc path.
int nameless_file(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string path = dir + "/kadmar-xlsx-XXXXXX";
    const int named = ::mkostemp(path.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(path.c_str());
    return named;
}

// A workbook of the library's, written in constant memory into a file of the temporary folder
// (the library writes files only), read back when it is closed, and removed.
class LibraryFile final : public XlsxFile {
  public:
    static std::variant<std::unique_ptr<XlsxFile>, Text> start() {
        auto f = std::unique_ptr<LibraryFile>(new LibraryFile);
        if (!f->lib_.load())
            return from_utf8(
                missing_library("the xlsx library", "libxlsxwriter.so.4", "libxlsxwriter4"));
        const char* tmp = std::getenv("TMPDIR");
        f->dir_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        f->fd_ = nameless_file(f->dir_);
        if (f->fd_ < 0)
            return fill(tr(u"cannot make a temporary file in %1"), {from_utf8(f->dir_)});
        f->path_ = "/proc/self/fd/" + std::to_string(f->fd_);
        lxw_workbook_options options{};
        options.constant_memory = 1;  // rows go to disk as they are written
        options.tmpdir = f->dir_.data();
        options.use_zip64 = 1;
        {
            const QuietStderr quiet;
            f->book_ = f->lib_.new_workbook(f->path_.c_str(), &options);
        }
        if (f->book_ == nullptr) return tr(u"cannot start the workbook");
        f->header_ = f->lib_.add_format(f->book_);
        f->lib_.set_bold(f->header_);
        f->lib_.set_text_wrap(f->header_);  // a long header wraps at its spaces
        f->lib_.set_align(f->header_, LXW_ALIGN_VERTICAL_TOP);
        return std::unique_ptr<XlsxFile>(std::move(f));
    }
    ~LibraryFile() override {
        if (book_ != nullptr) {
            const QuietStderr quiet;
            lib_.close(book_);
        }
        if (fd_ >= 0) ::close(fd_);
    }

    std::size_t add_sheet(const SheetLayout& layout) override {
        lxw_worksheet* sheet = lib_.add_worksheet(book_, layout.name.c_str());
        sheets_.push_back(sheet);
        rows_.push_back(0);
        formats_.emplace_back();
        if (sheet == nullptr) return sheets_.size() - 1;
        if (layout.freeze_header) lib_.freeze_panes(sheet, 1, 0);
        if (layout.landscape) lib_.set_landscape(sheet);
        lib_.set_paper(sheet, 9);  // A4
        if (layout.fit_to_width) lib_.fit_to_pages(sheet, 1, 0);  // as many pages down as need be
        if (layout.repeat_header) lib_.repeat_rows(sheet, 0, 0);
        if (!layout.footer.empty()) lib_.set_footer(sheet, layout.footer.c_str());
        // The default row is 15 points high.
        if (layout.header_lines > 1)
            lib_.set_row(sheet, 0, 15.0 * static_cast<double>(layout.header_lines), nullptr);
        for (std::size_t c = 0; c < layout.columns.size(); ++c) {
            const SheetColumn& column = layout.columns[c];
            lib_.write_string(sheet, 0, static_cast<lxw_col_t>(c), column.header.c_str(), header_);
            formats_.back().push_back(format(column.number_format));
        }
        return sheets_.size() - 1;
    }
    void add_row(std::size_t n, const std::vector<SpreadsheetCell>& cells) override {
        lxw_worksheet* sheet = sheets_[n];
        const auto row = static_cast<lxw_row_t>(++rows_[n]);
        if (sheet == nullptr) return;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const SpreadsheetCell& cell = cells[c];
            const auto col = static_cast<lxw_col_t>(c);
            lxw_format* shown = c < formats_[n].size() ? formats_[n][c] : nullptr;
            if (cell.text.empty()) continue;
            if (cell.kind == CellKind::Number)
                lib_.write_number(sheet, row, col, std::strtod(cell.text.c_str(), nullptr), shown);
            else
                lib_.write_string(sheet, row, col, cell.text.c_str(), text_format());
        }
    }
    void set_widths(std::size_t n, const std::vector<double>& widths) override {
        if (sheets_[n] == nullptr) return;
        for (std::size_t c = 0; c < widths.size(); ++c)
            lib_.set_column(sheets_[n], static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                            widths[c], nullptr);
    }
    std::variant<std::string, Text> close() override {
        lxw_error closed;
        {
            const QuietStderr quiet;
            closed = lib_.close(book_);
        }
        book_ = nullptr;
        if (closed != LXW_NO_ERROR)
            return fill(tr(u"cannot write the workbook: %1"),
                        {native_text(lib_.error_text(closed))});
        std::string bytes;
        char buffer[1 << 16];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                return fill(tr(u"cannot write the workbook: %1"),
                            {from_utf8(std::strerror(errno))});
            if (n == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
        return bytes;
    }

  private:
    LibraryFile() = default;
    // One format of the workbook's for each number format asked for.
    lxw_format* format(const std::string& number_format) {
        auto& f = formats_by_code_[number_format];
        if (f == nullptr) {
            f = lib_.add_format(book_);
            lib_.set_num_format(f, number_format.c_str());
        }
        return f;
    }
    lxw_format* text_format() { return format(kTextFormat); }
    Library lib_;
    std::string dir_, path_;
    int fd_ = -1;
    lxw_workbook* book_ = nullptr;
    lxw_format* header_ = nullptr;
    std::map<std::string, lxw_format*> formats_by_code_;
    std::vector<lxw_worksheet*> sheets_;
    std::vector<std::size_t> rows_;
    std::vector<std::vector<lxw_format*>> formats_;  // each sheet's, by column
};

}  // namespace

std::variant<std::unique_ptr<XlsxFile>, Text> start_xlsx() {
    return LibraryFile::start();
}

}  // namespace kadmar
