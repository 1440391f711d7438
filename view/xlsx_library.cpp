/*
 * Turns sheet calls into libxlsxwriter calls through a table of function pointers, so the same
 * code serves a library loaded at run time or linked in. start_library_xlsx opens the workbook on
 * a scratch file, add_sheet hands out the numbers that add_row and set_widths take, and close
 * finishes the file and returns its bytes. Per-sheet state sits in parallel vectors indexed by
 * that number. Rows are appended in order, because in constant memory a row that has gone to disk
 * cannot be written again.
 */
#include "view/xlsx_library.h"

#include <cstdlib>
#include <map>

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
    // On false book_ stays null, so the destructor has nothing to close.
    bool start() {
        lxw_workbook_options options{};
        options.constant_memory = 1;  // rows go to disk as they are written
        options.tmpdir = const_cast<char*>(scratch_->folder());
        // ZIP64 lets the file pass the 4 GB limit of a plain zip.
        options.use_zip64 = 1;
        scratch_->quiet(true);
        book_ = lib_.new_workbook(scratch_->name(), &options);
        scratch_->quiet(false);
        if (book_ == nullptr) return false;
        header_ = lib_.add_format(book_);
        lib_.set_bold(header_);
        lib_.set_text_wrap(header_);  // a long header wraps at its spaces
        lib_.set_align(header_, LXW_ALIGN_VERTICAL_TOP);
        return true;
    }
    ~LibraryFile() override {
        // A workbook dropped before close() still has to be closed, since that is what frees the
        // library's memory. scratch_ is a member, so its file outlives this body.
        if (book_ != nullptr) {
            scratch_->quiet(true);
            lib_.close(book_);
            scratch_->quiet(false);
        }
    }

    std::size_t add_sheet(const SheetLayout& layout) override {
        lxw_worksheet* sheet = lib_.add_worksheet(book_, layout.name.c_str());
        // All three vectors grow even when the library refuses the sheet, so the number returned
        // stays a valid index; add_row and set_widths skip a null sheet.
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
        // Row 0 is the header, so the count goes up first: the first add_row writes row 1, the
        // second row 2.
        const auto row = static_cast<lxw_row_t>(++rows_[n]);
        if (sheet == nullptr) return;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const SpreadsheetCell& cell = cells[c];
            const auto col = static_cast<lxw_col_t>(c);
            lxw_format* shown = c < formats_[n].size() ? formats_[n][c] : nullptr;
            // A skipped cell stays blank; strtod would turn an empty figure into 0.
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
        scratch_->quiet(true);
        const lxw_error closed = lib_.close(book_);
        scratch_->quiet(false);
        // The library frees the workbook on close, failed or not, so the destructor must not close
        // it again, and the sheet pointers are dead from here on.
        book_ = nullptr;
        if (closed != LXW_NO_ERROR)
            return fill(tr(u"cannot write the workbook: %1"),
                        {library_text(lib_.error_text(closed))});
        return scratch_->bytes();
    }

  private:
    // One format of the workbook's for each number format asked for.
    lxw_format* format(const std::string& number_format) {
        // A code asked for the first time gets a null entry here and is filled below, so ten
        // "#,##0" columns share one format. The workbook owns the formats.
        auto& f = formats_by_code_[number_format];
        if (f == nullptr) {
            f = lib_.add_format(book_);
            lib_.set_num_format(f, number_format.c_str());
        }
        return f;
    }
    lxw_format* text_format() { return format(kTextFormat); }
    // A reference, so the table has to outlive this object.
    const XlsxApi& lib_;
    std::unique_ptr<XlsxScratch> scratch_;
    lxw_workbook* book_ = nullptr;
    lxw_format* header_ = nullptr;
    std::map<std::string, lxw_format*> formats_by_code_;
    std::vector<lxw_worksheet*> sheets_;
    std::vector<std::size_t> rows_;
    std::vector<std::vector<lxw_format*>> formats_;  // each sheet's, by column
};

}  // namespace

std::variant<std::unique_ptr<XlsxFile>, Text> start_library_xlsx(
    const XlsxApi& api, std::unique_ptr<XlsxScratch> scratch) {
    auto f = std::make_unique<LibraryFile>(api, std::move(scratch));
    if (!f->start()) return tr(u"cannot start the workbook");
    return std::unique_ptr<XlsxFile>(std::move(f));
}

}  // namespace kadmar
