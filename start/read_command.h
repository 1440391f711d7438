#pragma once
// --read: the records of a report on standard output, as each is complete. The run of it is
// one for both OSes; each OS opens, reads and writes its own streams.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "base/replaced_file.h"
#include "base/text.h"
#include "read/output.h"
#include "start/batch.h"
#include "start/options.h"

namespace kadmar {

class ReadStreams {
  public:
    virtual ~ReadStreams() = default;
    // Opens `file` ("-": standard input), in place of the one open before; false when it cannot,
    // with the reason in read_error().
    virtual bool open(const Text& file) = 0;
    // Fills `buffer`: how many bytes, 0 at the end, nullopt when reading failed.
    virtual std::optional<std::size_t> read(char* buffer, std::size_t size) = 0;
    // All of `bytes` to standard output, or false.
    virtual bool write(std::string_view bytes) = 0;
    // The system's texts for the last failure of each way.
    virtual Text read_error() const = 0;
    virtual Text write_error() const = 0;
    // One line on standard error.
    virtual void say(const Text& line) = 0;
    // The last write failed because the reader of standard output went away (`| head -1`).
    virtual bool reader_gone() const = 0;
};

// Stores (--read DB) as this program can read them.
struct StoreAccess {
    // Whether `file` names a store rather than a report file.
    std::function<bool(const Text& file)> is_store;
    // Reads it: the summary, or why it cannot be read (nothing written then). Empty where this
    // program reads no store.
    std::function<std::variant<ReadSummary, Text>(const Text& target, const ReadOutput& output,
                                                  const WriteBytes& write)>
        read;
};

// The exit status of --read (0 every run complete, 1 some not, 2 unreadable or unwritable). The
// files are read in turn; one that cannot be read is said and passed over. When the reader went
// away the run ends as a filter's does: no message, status 0 (Linux then ends by SIGPIPE).
// A store named alone is read instead (`stores`).
int read_report(const ReadOptions& options, ReadStreams& streams, const StoreAccess& stores = {});

// -o FILE after the run that wrote into `output` ended with `status`: a run that did its work
// (0, or 1 for runs not complete) puts the new file in place; a failed one (2) leaves the old
// file as it was, as does a write that failed. The status, 2 when the file could not be put in place.
int output_ended(int status, const Command& cmd, std::optional<ReplacedFile>& output,
                 const std::function<void(const Text& line)>& say);

}  // namespace kadmar
