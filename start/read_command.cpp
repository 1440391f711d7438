#include "start/read_command.h"

#include "base/messages.h"
#include "inventory/format.h"

namespace kadmar {

int read_report(const ReadOptions& options, ReadStreams& io) {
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
    const ReadSummary summary = read_inventory(
        inputs, [&](std::string_view bytes) { return io.write(bytes); }, options.output);
    if (summary.write_failed && io.reader_gone()) return kExitOk;
    bool failed = false;
    for (std::size_t i = 0; i < summary.sources.size(); ++i) {
        failed = failed || unreadable[i];
        if (summary.sources[i].read_failed)
            io.say(fill(tr(u"kadmar: cannot read %1: %2"), {options.files[i], io.read_error()}));
        if (const auto note = encoding_note(options.files[i], summary.sources[i])) io.say(*note);
    }
    if (summary.output_failed) io.say(u"kadmar: " + *summary.output_failed);
    if (summary.write_failed)
        io.say(fill(tr(u"kadmar: cannot write the records: %1"), {io.write_error()}));
    return failed ? kExitUsage : read_exit_status(summary);
}

}  // namespace kadmar
