#include "start/read_command.h"

#include <memory>

#include "base/messages.h"
#include "read/read_files.h"
#include "report/writer.h"
#include "store/store_target.h"

namespace kadmar {
namespace {

// What is said after the records were written, and the status. A status of 1 says why: a daily
// job that fails names the run to look at. `source` names the input a run was read from.
int ended(const ReadSummary& summary, ReadStreams& io, bool failed,
          const std::function<Text(const ReadSummary::Place&)>& source) {
    if (summary.output_failed) io.say(u"kadmar: " + *summary.output_failed);
    if (summary.write_failed)
        io.say(fill(tr(u"kadmar: cannot write the records: %1"), {io.write_error()}));
    const int status = failed ? kExitUsage : read_exit_status(summary);
    if (status == kExitIncomplete && summary.first_incomplete) {
        const auto n = static_cast<std::int64_t>(summary.incomplete);
        const auto& first = *summary.first_incomplete;
        io.say(fill(trn(u"kadmar: %1 run is not complete: %2, line %3",
                        u"kadmar: %1 runs are not complete, the first: %2, line %3", n),
                    {decimal(n), source(first), decimal(static_cast<std::int64_t>(first.line))}));
    }
    return status;
}

int read_stored(const ReadOptions& options, ReadStreams& io, const StoreAccess& stores) {
    const Text& target = options.files.front();
    if (options.files.size() > 1) {
        io.say(tr(u"kadmar: a store is read alone: --read DB, without report files"));
        return kExitUsage;
    }
    if (!stores.read) {
        io.say(tr(u"kadmar: a store made by --into is read by the Linux program"));
        return kExitUsage;
    }
    auto read =
        stores.read(target, options.output, [&](std::string_view bytes) { return io.write(bytes); });
    if (const auto* why = std::get_if<Text>(&read)) {
        // A URI may hold a password: it is never shown.
        const Text shown = is_postgres_uri(to_utf8(target))
                               ? from_utf8(without_password(to_utf8(target)))
                               : target;
        io.say(fill(tr(u"kadmar: cannot read the store %1: %2"), {shown, *why}));
        return kExitUsage;
    }
    const auto& summary = std::get<ReadSummary>(read);
    if (summary.write_failed && io.reader_gone()) return kExitOk;
    // The line is the one of the report the run was imported from.
    return ended(summary, io, false, [&](const ReadSummary::Place& first) {
        return fill(tr(u"run %1 of the store"), {decimal(static_cast<std::int64_t>(first.run))});
    });
}

}  // namespace

int output_ended(int status, const Command& cmd, std::optional<ReplacedFile>& output,
                 const std::function<void(const Text& line)>& say) {
    if (!output) return status;
    // A failed write was said where it happened.
    if (status == kExitUsage || output->failed()) {
        output->discard();
        return status;
    }
    if (output->commit()) return status;
    say(fill(tr(u"kadmar: cannot write %1: %2"), {*cmd.output_file, output->error()}));
    return kExitUsage;
}

int read_report(const ReadOptions& options, ReadStreams& io, const StoreAccess& stores) {
    if (stores.is_store)
        for (const auto& file : options.files)
            if (stores.is_store(file)) return read_stored(options, io, stores);
    if (options.output.digest != ReadOutput::Digest::None) {
        io.say(tr(u"kadmar: --digest reads a store made by --into, not report files"));
        return kExitUsage;
    }
    // Each file is opened when the one before it is read to its end.
    std::vector<ReadBytes> inputs;
    std::vector<bool> opened(options.files.size(), false), unreadable(options.files.size(), false);
    for (std::size_t i = 0; i < options.files.size(); ++i)
        inputs.push_back([&, i](char* buffer, std::size_t size) -> std::optional<std::size_t> {
            if (!opened[i]) {
                opened[i] = true;
                if (!io.open(options.files[i])) {
                    io.say(fill(tr(u"kadmar: cannot read %1: %2"),
                                {options.files[i], io.read_error()}));
                    unreadable[i] = true;
                    return 0;
                }
            }
            if (unreadable[i]) return 0;
            return io.read(buffer, size);
        });
    // The facts file beside each report (or the one --facts-file names), read before the reports.
    std::vector<std::unique_ptr<FactsJoin>> joins;
    std::vector<FactsJoin*> join_of;
    std::vector<Text> facts_files;
    for (const Text& file : options.files) {
        if (options.facts_file && !joins.empty()) {  // one file for all the reports
            join_of.push_back(join_of.front());
            facts_files.push_back(facts_files.front());
            continue;
        }
        Text facts = options.facts_file.value_or(Text());
        if (!options.facts_file && file != u"-") {
            const auto slash = file.find_last_of(u"/\\");
            facts = (slash == Text::npos ? Text() : file.substr(0, slash + 1)) + kFactsFileName;
        }
        facts_files.push_back(facts);
        std::string bytes;
        bool found = !facts.empty() && io.open(facts);
        char buffer[1 << 16];
        while (found) {
            const auto got = io.read(buffer, sizeof buffer);
            if (!got || *got == 0) break;
            bytes.append(buffer, *got);
        }
        if (!found && options.facts_file)
            io.say(fill(tr(u"kadmar: cannot read %1: %2"), {facts, io.read_error()}));
        joins.push_back(found ? std::make_unique<FactsJoin>(bytes) : nullptr);
        join_of.push_back(joins.back().get());
    }
    const ReadSummary summary = read_inventory(
        inputs, [&](std::string_view bytes) { return io.write(bytes); }, options.output, join_of);
    // A facts line whose run is not in the report: a run cut short before its report's end, a
    // report rotated away, or a line of another file.
    for (std::size_t i = 0; i < joins.size(); ++i) {
        if (!joins[i]) continue;
        for (const std::size_t line : joins[i]->unjoined())
            io.say(fill(tr(u"kadmar: %1: line %2 belongs to no run of the report"),
                        {facts_files[i], decimal(static_cast<std::int64_t>(line))}));
        for (const std::size_t line : joins[i]->unreadable())
            io.say(fill(tr(u"kadmar: %1: line %2 is not a facts line"),
                        {facts_files[i], decimal(static_cast<std::int64_t>(line))}));
    }
    if (summary.write_failed && io.reader_gone()) return kExitOk;
    bool failed = false;
    for (std::size_t i = 0; i < summary.sources.size(); ++i) {
        failed = failed || unreadable[i];
        if (summary.sources[i].read_failed)
            io.say(fill(tr(u"kadmar: cannot read %1: %2"), {options.files[i], io.read_error()}));
        if (const auto note = encoding_note(options.files[i], summary.sources[i])) io.say(*note);
    }
    return ended(summary, io, failed, [&](const ReadSummary::Place& first) {
        return first.input ? options.files[*first.input] : Text();
    });
}

}  // namespace kadmar
