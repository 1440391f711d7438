/*
 * Turns records into output in one of two ways: streamed formats collect in a buffer that is
 * written out by the block, the others are gathered and written by finish. start comes first,
 * since it makes the workbook that add and finish use, and finish comes last. Failures are kept in
 * the caller's summary, where read_exit_status finds them.
 */
#include "read/output.h"

#include "base/messages.h"

namespace kadmar {
namespace {

// Streamed records go out a block at a time: few writes.
constexpr std::size_t kBlock = std::size_t{1} << 16;

}  // namespace

// The callback, the options and the summary are held by reference, so they must outlive this
// object.
RecordOutput::RecordOutput(const WriteBytes& write, const ReadOutput& output,
                           ReadSummary& summary)
    : write_(write),
      output_(output),
      summary_(summary),
      streamed_(!output.latest && output.format != ReadFormat::Html &&
                output.format != ReadFormat::Xlsx),
      xlsx_(output.format == ReadFormat::Xlsx) {}

RecordOutput::~RecordOutput() = default;

bool RecordOutput::start() {
    if (xlsx_) {
        if (!output_.xlsx) {
            summary_.output_failed = tr(u"--format xlsx is made by the Linux program");
            return false;
        }
        auto started = output_.xlsx();
        if (auto* why = std::get_if<Text>(&started)) {
            summary_.output_failed = std::move(*why);
            return false;
        }
        book_ = std::move(std::get<std::unique_ptr<XlsxFile>>(started));
        workbook_.emplace(*book_, output_.latest);
    }
    out_ = format_header(output_.format, output_.latest, output_.excel);
    // The buffer is below 65536 bytes before a record is added, so a record of up to one block
    // fits without growing it.
    out_.reserve(2 * kBlock);
    return flush();
}

bool RecordOutput::flush() {
    // A failure is final: the callback is not called again, yet the buffer is still emptied so
    // that it cannot grow.
    if (!out_.empty() && !summary_.write_failed && !write_(out_)) summary_.write_failed = true;
    out_.clear();
    return !summary_.write_failed;
}

void RecordOutput::add(const InventoryRecord& run, std::size_t imports_since) {
    if (!run.complete && !summary_.first_incomplete)
        summary_.first_incomplete = ReadSummary::Place{run.run, run.line, std::nullopt};
    if (summary_.write_failed) return;
    // The order of the tests matters: a page takes every run even with --latest, and a workbook
    // with --latest gathers here and gets its rows in finish.
    if (output_.format == ReadFormat::Html) {
        page_.add(run, imports_since);
    } else if (output_.latest) {
        latest_.add(run);
    } else if (xlsx_) {
        workbook_->add(run);
    } else {
        format_record(out_, run, output_.format, std::nullopt, output_.excel);
        if (out_.size() >= kBlock) flush();
    }
}

void RecordOutput::finish() {
    if (streamed_ || summary_.write_failed) {
        flush();
        return;
    }
    if (output_.format == ReadFormat::Html) {
        if (!write_(page_.html(output_.russian))) summary_.write_failed = true;
        return;
    }
    if (xlsx_) {
        // Without --latest nothing was gathered, so this loop adds no rows; add has already put
        // them in.
        for (const auto& l : latest_.take()) workbook_->add(l.record, l.runs_seen);
        workbook_->finish();
        auto made = book_->close();
        if (auto* why = std::get_if<Text>(&made))
            summary_.output_failed = std::move(*why);
        else if (!write_(std::get<std::string>(made)))
            summary_.write_failed = true;
        return;
    }
    for (const auto& l : latest_.take()) {
        format_record(out_, l.record, output_.format, l.runs_seen, output_.excel);
        // Stopping here loses nothing more, as the flush below writes nothing after a failure.
        if (out_.size() >= kBlock && !flush()) break;
    }
    flush();
}

int read_exit_status(const ReadSummary& s) {
    // Failure outranks incompleteness: three incomplete runs and a failed write give 2.
    if (s.read_failed || s.write_failed || s.output_failed) return 2;
    return s.incomplete > 0 ? 1 : 0;
}

}  // namespace kadmar
