#pragma once
// kadmar --batch: the report run without a window, for scripts and mass roll-out.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/host.h"
#include "inventory/format.h"
#include "report/sources.h"
#include "base/view.h"

namespace kadmar {

struct BatchOptions {
    Text folder;  // as if chosen in the folder dialog
    std::map<Control, Text> texts;
    bool scan = false, fonts = false, open = false, tell = false;
    bool stamp = false;  // the run's local time as the organization block's last line
    // --format jsonl|csv: the run's record on standard output instead of a line in the file.
    std::optional<ReadFormat> record_format;
    int scan_parallel = 256;
    std::chrono::milliseconds lock_wait = kDefaultLockWait;  // for another run's lock
};

struct ReadOptions {
    std::vector<Text> files;  // "-": standard input
    ReadOutput output;
};

// Whether the messages' locale (LC_ALL, else LC_MESSAGES, else LANG, as set) is Russian.
bool russian_messages(const std::optional<Text>& lc_all, const std::optional<Text>& lc_messages,
                      const std::optional<Text>& lang);

enum class CommandKind { Window, Batch, Read, Help, Version, UsageError };
struct Command {
    CommandKind kind = CommandKind::Window;
    BatchOptions batch;
    ReadOptions read;
    Text error;  // for UsageError
};

// `args` without the program name; `current_folder` is the default of --folder.
Command parse_command(const std::vector<Text>& args, const Text& current_folder);
Text usage_text();

inline constexpr int kExitOk = 0, kExitIncomplete = 1, kExitUsage = 2;

// What --help, --version and a usage error answer: lines for standard output and standard
// error, and the exit status. Window and Batch have none; `version` is the program's.
struct TextReply {
    std::vector<Text> out, err;
    int status = kExitOk;
};
std::optional<TextReply> text_reply(const Command& cmd, TextView version);

// Where the headless view sends message-box texts: each one line, "Создан файл …" to standard
// output, every other one to standard error.
using LineSink = std::function<void(const Text& line, bool to_stdout)>;

class BatchView final : public View {
  public:
    BatchView(const BatchOptions& options, LineSink sink);
    Text text(Control c) const override;
    void set_text(Control c, const Text& text) override { texts_[c] = text; }
    void append_text(Control c, TextView more) override { texts_[c] += more; }
    int value(Control c) const override;
    void set_value(Control c, int v) override { values_[c] = v; }
    void beep() override {}
    void message(const Text& text) override;
    void note(const Text& line) { sink_(line, false); }  // the program's own, not the window's
    std::optional<Text> browse_folder(const Text&) override { return folder_; }
    void close() override {}
    void repaint() override {}

  private:
    std::map<Control, Text> texts_;
    std::map<Control, int> values_;
    Text folder_;
    LineSink sink_;
};

// Runs the report headless on `sources`, with the options' scan width, and gives the exit status.
// With a record format the report goes to `records` as the run's record, the file untouched.
int run_batch(const BatchOptions& options, Host& host, LineSink sink, ReportSources sources,
              const WriteBytes& records = {});

// The same readers, each asked once and all as the run starts, the own host name's lookup among
// them: those that wait on others (the drives, the X server, the resolver) on a worker each, the
// rest in turn on one more. Their waits then overlap one another and the writing of the lines
// before them, and a reader hands over its early answer when its line is due. For --batch, whose
// run starts as the program does; the window reads each fact when its line is due. Where no
// worker can be had a reader asks when called, as before.
ReportSources read_ahead(ReportSources sources);

}  // namespace kadmar
