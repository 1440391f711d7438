/*
 * Feeds each input in blocks to a reader of its own, whose finished records go to one RecordOutput
 * shared by all inputs. Where an input has a facts file, its records first pass through a step
 * that hashes the run's bytes and attaches the matching facts. Run numbers and totals carry over
 * from input to input, while encoding counts and read failures are kept for each one. A write
 * failure ends the whole loop, a read failure only the current input.
 */
#include "read/read_files.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "inventory/reader.h"

namespace kadmar {

ReadSummary read_inventory(const std::vector<ReadBytes>& inputs, const WriteBytes& write,
                           const ReadOutput& output, const std::vector<FactsJoin*>& joins) {
    ReadSummary summary;
    RecordOutput records(write, output, summary);
    if (!records.start()) return summary;
    std::size_t runs_before = 0;  // of the inputs read before
    std::vector<char> buffer(std::size_t{1} << 16);
    for (std::size_t input = 0; input < inputs.size(); ++input) {
        const auto& read = inputs[input];
        // Leaving here gives the later inputs no entry in summary.sources, which can then be
        // shorter than the inputs.
        if (summary.write_failed) break;
        InputSummary source;
        FactsJoin* join = input < joins.size() ? joins[input] : nullptr;
        // With a facts file the bytes of the run being read are kept, to be hashed when it ends.
        std::string window;
        // The offset in the input of the window's first byte; it moves forward whenever the
        // window's front is cut off.
        std::uint64_t window_at = 0;
        auto joined = [&](const InventoryRecord& r, const InventorySpan& span) {
            InventoryRecord with = r;
            // With window_at 100 and a span of 120 to 180, the run is the 60 bytes from position
            // 20; afterwards 80 bytes are erased and window_at is 180. The max keeps the
            // subtraction from wrapping when a span begins before the window, and such a run is
            // given no line.
            const std::uint64_t from = std::max(span.begin, window_at);
            const std::string_view run =
                std::string_view(window).substr(static_cast<std::size_t>(from - window_at),
                                                static_cast<std::size_t>(span.end - from));
            auto taken = span.begin >= window_at ? join->take_line(span.begin, run) : std::nullopt;
            if (taken) {
                with.facts = std::move(taken->facts);
                with.facts_time = std::move(taken->time);
            } else {
                with.facts = "null";
                with.problems.push_back(kNoFactsLine);
            }
            window.erase(0, static_cast<std::size_t>(span.end - window_at));
            window_at = span.end;
            records.add(with);
        };
        InventoryReader reader = join ? InventoryReader(InventoryReader::SpanSink(joined))
                                      : InventoryReader([&](const InventoryRecord& r) { records.add(r); });
        // The runs are numbered across the inputs.
        reader.resume_at(0, 1, runs_before);
        // What is held back goes out before more input is waited for.
        for (bool first = true; records.flush(); first = false) {
            const auto got = read(buffer.data(), buffer.size());
            if (!got) {
                source.read_failed = summary.read_failed = true;
                break;
            }
            if (*got == 0) break;
            // Only the first block is tested, before any of it reaches the reader, so a UTF-16
            // input yields no records from its text.
            if (first && utf16_text(std::string_view(buffer.data(), *got))) {
                source.utf16 = summary.read_failed = true;
                break;
            }
            // Must come before feed, which may complete a run and call the sink that cuts that run
            // out of the window.
            if (join) window.append(buffer.data(), *got);
            reader.feed(std::string_view(buffer.data(), *got));
        }
        // Also reached after a read failure, so that a run still open is closed and written.
        if (!summary.write_failed) reader.finish();
        records.flush();
        // The reader counts on from runs_before: after inputs of 3 and 2 runs it says 5, and 5 - 3
        // = 2 are added.
        summary.records += reader.records() - runs_before;
        runs_before = reader.records();
        summary.incomplete += reader.incomplete();
        // RecordOutput does not know the input. An earlier input has already filled in its own
        // place, so an empty one belongs to this input.
        if (summary.first_incomplete && !summary.first_incomplete->input)
            summary.first_incomplete->input = input;
        source.utf8_lines = reader.utf8_lines();
        source.cp1251_lines = reader.cp1251_lines();
        summary.sources.push_back(source);
    }
    records.finish();
    return summary;
}

ReadSummary read_inventory(const ReadBytes& read, const WriteBytes& write, ReadFormat format) {
    ReadOutput output;
    output.format = format;
    return read_inventory(std::vector<ReadBytes>{read}, write, output);
}

// UTF-16 is told first and alone. Otherwise the UTF-8 count decides: 0 UTF-8 and 40 Windows-1251
// lines give no note.
std::optional<Text> encoding_note(const Text& name, const InputSummary& s) {
    if (s.utf16) return u"kadmar: " + name + u": " + tr(kUtf16Note);
    if (s.utf8_lines == 0) return std::nullopt;
    const auto utf8 = static_cast<std::int64_t>(s.utf8_lines);
    Text note =
        fill(trn(u"kadmar: %1: read %2 line as UTF-8", u"kadmar: %1: read %2 lines as UTF-8", utf8),
             {name, decimal(utf8)});
    if (s.cp1251_lines > 0)
        note += fill(tr(u" and %1 as Windows-1251"),
                     {decimal(static_cast<std::int64_t>(s.cp1251_lines))});
    return note;
}

}  // namespace kadmar
