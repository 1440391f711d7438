#pragma once
// kadmar --batch: the report run without a window, for scripts and mass roll-out.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/host.h"
#include "base/view.h"
#include "report/sources.h"
#include "start/options.h"

namespace kadmar {

// Where the headless view sends message-box texts: each one line, "Создан файл …" to standard
// output, every other one to standard error.
using LineSink = std::function<void(const Text& line, bool to_stdout)>;
// Where a scan's live line goes on a terminal: each call redraws it; "" erases it.
using ProgressSink = std::function<void(const Text& line)>;
// The live line cut to a terminal `columns` wide (0: unknown, kept whole), one column short of
// the edge, where a terminal would wrap and leave a line no erase reaches.
Text fit_progress(const Text& line, std::size_t columns);

// The live line of a scan: what to draw at `now`, at most ten times a second; the first call
// always draws.
class ProgressLine {
  public:
    using Clock = std::chrono::steady_clock;
    std::optional<Text> update(Clock::time_point now, std::int64_t tried, std::int64_t total,
                               std::int64_t answered);
    bool drawn() const { return last_.has_value(); }

  private:
    std::optional<Clock::time_point> start_, last_;
};

// The window's messages, each said once where it first came, with its count when it came for
// many lines; flush() sends them. With --quiet only "Создан файл …" is sent.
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
    void flush();
    std::optional<Text> browse_folder(const Text&) override { return folder_; }
    void close() override {}
    void repaint() override {}

  private:
    struct Said {
        Text line;
        bool to_stdout;
        std::int64_t count;
    };
    std::map<Control, Text> texts_;
    std::map<Control, int> values_;
    Text folder_;
    LineSink sink_;
    bool quiet_;
    std::vector<Said> said_;
};

// Runs the report headless on `sources`, with the options' scan width, and gives the exit status.
// The window's messages come at the end of the run, the notes that change the exit status after
// them and the summary of the failed lines last. `progress`, where set, gets the scan's live
// line. With a record format the report goes to `records` as the run's record, the file
// untouched.
int run_batch(const BatchOptions& options, Host& host, LineSink sink, ReportSources sources,
              ProgressSink progress = {}, const WriteBytes& records = {});

// The wait before a --spread run, drawn uniformly from 0 to `spread` (whole milliseconds) by
// `random` (the system's random source, system_random()); wait_spread() waits it out.
std::chrono::milliseconds spread_delay(std::chrono::seconds spread, std::uint64_t random);
void wait_spread(const BatchOptions& options, std::uint64_t random);

// The same readers, with the own host name's lookup asked as the run starts, on a worker: the
// resolver's wait then overlaps the lines before the address line, which takes its answer. For
// --batch, whose run starts as the program does; the window looks the name up when its line is
// due. The other facts are asked when their lines are due, in place.
ReportSources read_ahead(ReportSources sources);

}  // namespace kadmar
