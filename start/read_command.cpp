#include "start/read_command.h"

#include "base/messages.h"
#include "inventory/format.h"

namespace kadmar {

int read_report(const ReadOptions& options, ReadStreams& io) {
    if (!io.open(options.file)) {
        io.say(fill(tr(u"kadmar: cannot read %1: %2"), {options.file, io.read_error()}));
        return kExitUsage;
    }
    const ReadSummary summary =
        read_inventory([&](char* buffer, std::size_t size) { return io.read(buffer, size); },
                       [&](std::string_view bytes) { return io.write(bytes); }, options.format);
    if (summary.read_failed)
        io.say(fill(tr(u"kadmar: cannot read %1: %2"), {options.file, io.read_error()}));
    if (summary.write_failed) io.say(fill(tr(u"kadmar: cannot write the records: %1"), {io.write_error()}));
    return read_exit_status(summary);
}

}  // namespace kadmar
