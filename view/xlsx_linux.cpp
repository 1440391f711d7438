#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    decltype(&worksheet_write_string) write_string = nullptr;
    decltype(&worksheet_write_number) write_number = nullptr;
    decltype(&worksheet_freeze_panes) freeze_panes = nullptr;
    decltype(&worksheet_set_column) set_column = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&lxw_strerror) error_text = nullptr;

    bool bind(LoadedLibrary& lib) {
        lib.bind(new_workbook, "workbook_new_opt");
        lib.bind(add_worksheet, "workbook_add_worksheet");
        lib.bind(add_format, "workbook_add_format");
        lib.bind(set_bold, "format_set_bold");
        lib.bind(set_num_format, "format_set_num_format");
        lib.bind(write_string, "worksheet_write_string");
        lib.bind(write_number, "worksheet_write_number");
        lib.bind(freeze_panes, "worksheet_freeze_panes");
        lib.bind(set_column, "worksheet_set_column");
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
        f->text_ = f->lib_.add_format(f->book_);
        f->lib_.set_num_format(f->text_, "@");  // stays text when a user edits the cell
        f->whole_ = f->lib_.add_format(f->book_);
        f->lib_.set_num_format(f->whole_, "0");  // every digit of a large figure, no exponent
        return std::unique_ptr<XlsxFile>(std::move(f));
    }
    ~LibraryFile() override {
        if (book_ != nullptr) {
            const QuietStderr quiet;
            lib_.close(book_);
        }
        if (fd_ >= 0) ::close(fd_);
    }

    std::size_t add_sheet(const std::string& name,
                          const std::vector<std::string>& columns) override {
        lxw_worksheet* sheet = lib_.add_worksheet(book_, name.c_str());
        sheets_.push_back(sheet);
        if (sheet != nullptr) {
            lib_.freeze_panes(sheet, 1, 0);  // the header row stays in view
            for (std::size_t c = 0; c < columns.size(); ++c)
                lib_.write_string(sheet, 0, static_cast<lxw_col_t>(c), columns[c].c_str(), header_);
        }
        rows_.push_back(0);
        return sheets_.size() - 1;
    }
    void add_row(std::size_t n, const std::vector<SpreadsheetCell>& cells) override {
        lxw_worksheet* sheet = sheets_[n];
        const auto row = static_cast<lxw_row_t>(++rows_[n]);
        if (sheet == nullptr) return;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const SpreadsheetCell& cell = cells[c];
            const auto col = static_cast<lxw_col_t>(c);
            if (cell.text.empty()) continue;
            if (cell.kind == CellKind::Number)
                lib_.write_number(sheet, row, col, std::strtod(cell.text.c_str(), nullptr), whole_);
            else
                lib_.write_string(sheet, row, col, cell.text.c_str(), text_);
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
    Library lib_;
    std::string dir_, path_;
    int fd_ = -1;
    lxw_workbook* book_ = nullptr;
    lxw_format *header_ = nullptr, *text_ = nullptr, *whole_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    std::vector<std::size_t> rows_;
};

}  // namespace

std::variant<std::unique_ptr<XlsxFile>, Text> start_xlsx() {
    return LibraryFile::start();
}

}  // namespace kadmar
