#include "view/xlsx_library.h"

#include <cstdlib>

#include "base/messages.h"

namespace kadmar {
namespace {

Text library_text(const char* s) {
    return from_utf8(s == nullptr ? "" : s);
}

class LibraryFile final : public XlsxFile {
  public:
    LibraryFile(const XlsxApi& api, std::unique_ptr<XlsxScratch> scratch)
        : lib_(api), scratch_(std::move(scratch)) {}
    bool start() {
        lxw_workbook_options options{};
        options.constant_memory = 1;  // rows go to disk as they are written
        options.tmpdir = const_cast<char*>(scratch_->folder());
        options.use_zip64 = 1;
        scratch_->quiet(true);
        book_ = lib_.new_workbook(scratch_->name(), &options);
        scratch_->quiet(false);
        if (book_ == nullptr) return false;
        header_ = lib_.add_format(book_);
        lib_.set_bold(header_);
        text_ = lib_.add_format(book_);
        lib_.set_num_format(text_, "@");  // stays text when a user edits the cell
        whole_ = lib_.add_format(book_);
        lib_.set_num_format(whole_, "0");  // every digit of a large figure, no exponent
        return true;
    }
    ~LibraryFile() override {
        if (book_ != nullptr) {
            scratch_->quiet(true);
            lib_.close(book_);
            scratch_->quiet(false);
        }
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
        scratch_->quiet(true);
        const lxw_error closed = lib_.close(book_);
        scratch_->quiet(false);
        book_ = nullptr;
        if (closed != LXW_NO_ERROR)
            return fill(tr(u"cannot write the workbook: %1"),
                        {library_text(lib_.error_text(closed))});
        return scratch_->bytes();
    }

  private:
    const XlsxApi& lib_;
    std::unique_ptr<XlsxScratch> scratch_;
    lxw_workbook* book_ = nullptr;
    lxw_format *header_ = nullptr, *text_ = nullptr, *whole_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    std::vector<std::size_t> rows_;
};

}  // namespace

std::variant<std::unique_ptr<XlsxFile>, Text> start_library_xlsx(
    const XlsxApi& api, std::unique_ptr<XlsxScratch> scratch) {
    auto f = std::make_unique<LibraryFile>(api, std::move(scratch));
    if (!f->start()) return tr(u"cannot start the workbook");
    return std::unique_ptr<XlsxFile>(std::move(f));
}

}  // namespace kadmar
