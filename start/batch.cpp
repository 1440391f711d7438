#include "start/batch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "base/bounded.h"
#include "base/messages.h"
#include "net/ping_status.h"
#include "net/scan.h"
#include "start/names_run.h"
#include "ui/handlers.h"

namespace kadmar {

Text fit_progress(const Text& line, std::size_t columns) {
    if (columns < 2 || line.size() < columns) return line;
    std::size_t n = columns - 1;
    if (line[n - 1] >= 0xD800 && line[n - 1] <= 0xDBFF) --n;  // never half a pair
    return line.substr(0, n);
}
namespace {

using Clock = std::chrono::steady_clock;

// Cut to whole milliseconds, so 1.9 ms reads as 1.
Text duration_text(Clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return fill(tr(u"%1 ms"), {decimal(static_cast<std::int64_t>(ms))});
}

// "kadmar: 41 lines not written to <path>: Permission denied", the reasons each once.
Text failure_summary(const RunOutcome& out) {
    // The count goes in twice: as a number to choose between singular and plural, and as text to
    // fill %1.
    Text line = fill(trn(u"kadmar: %1 line not written to %2",
                         u"kadmar: %1 lines not written to %2", out.failed_lines),
                     {decimal(out.failed_lines), out.report_path});
    // The first reason follows a colon and the later ones a semicolon, as in ": A; B".
    for (std::size_t i = 0; i < out.failure_reasons.size(); ++i)
        line += (i == 0 ? u": " : u"; ") + out.failure_reasons[i];
    return line;
}

// What a run spent where, for --verbose.
struct Steps {
    bool verbose = false;
    LineSink sink;
    // The facts' time, added to by readers that may answer on a worker, even one abandoned past
    // its bound that ends after the run: shared, and counted atomically.
    std::shared_ptr<std::atomic<Clock::rep>> facts = std::make_shared<std::atomic<Clock::rep>>(0);
    Clock::duration writing{}, lock_held{};
    std::int64_t lines = 0, bytes = 0;
    void wrote(std::string_view written, Clock::duration took) {
        writing += took;
        lines += std::count(written.begin(), written.end(), '\n');
        bytes += static_cast<std::int64_t>(written.size());
    }
    void say(const Text& line) const {
        if (verbose) sink(line, false);
    }
    bool quiet = false;  // a scan's closing line too is left out
};

// The report's lock of a batch run: how long it is held, and the writes through it.
class TimedLock final : public ReportLock {
  public:
    TimedLock(std::unique_ptr<ReportLock> lock, Steps& steps)
        : lock_(std::move(lock)), steps_(steps) {}
    ~TimedLock() override { let_go(); }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;
    std::optional<Written> append_and_release(std::string_view bytes) override {
        const auto start = Clock::now();
        auto w = lock_->append_and_release(bytes);
        if (!w) return w;  // not written: the host appends, the lock stays
        if (*w) steps_.wrote(bytes, Clock::now() - start);
        let_go();
        return w;
    }

  private:
    void let_go() {
        if (!lock_) return;
        lock_.reset();
        steps_.lock_held += Clock::now() - taken_;
    }
    std::unique_ptr<ReportLock> lock_;
    Steps& steps_;
    Clock::time_point taken_ = Clock::now();
};

// The host of a batch run: the machine's, with the writes and the lock wait timed.
class TimedHost final : public Host {
  public:
    TimedHost(Host& host, Steps& steps) : host_(host), steps_(steps) {}
    std::string encode(TextView text) override { return host_.encode(text); }
    Written append(const Text& path, std::string_view bytes) override {
        const auto start = Clock::now();
        Written w = host_.append(path, bytes);
        if (w) steps_.wrote(bytes, Clock::now() - start);
        return w;
    }
    Written can_append(const Text& path) override { return host_.can_append(path); }
    void keep_for_termination(const Text& path, const GatheredBytes* gathered,
                              std::chrono::milliseconds wait, const Text& timed_out_note) override {
        host_.keep_for_termination(path, gathered, wait, timed_out_note);
    }
    void without_interruption(const std::function<void()>& work) override {
        host_.without_interruption(work);
    }
    LockResult lock_report(const Text& path, std::chrono::milliseconds wait,
                           const std::function<void()>& between_tries) override {
        const auto start = Clock::now();
        LockResult got = host_.lock_report(path, wait, between_tries);
        steps_.say(
            fill(tr(u"kadmar: lock wait: %1 (the file opened in %2)"),
                 {duration_text(Clock::now() - start - got.opening), duration_text(got.opening)}));
        if (got.lock) got.lock = std::make_unique<TimedLock>(std::move(got.lock), steps_);
        return got;
    }
    bool file_exists(const Text& path) override { return host_.file_exists(path); }
    std::optional<std::uint64_t> file_size(const Text& path) override {
        return host_.file_size(path);
    }
    Text program_folder() override { return host_.program_folder(); }
    bool folder_writable(const Text& folder) override { return host_.folder_writable(folder); }
    Text user_folder() override { return host_.user_folder(); }
    Text env(TextView name) override { return host_.env(name); }
    std::optional<Text> open_report(const Text& windows_dir, const Text& report_path) override {
        return host_.open_report(windows_dir, report_path);
    }
    char16_t path_separator() const override { return host_.path_separator(); }
    void note(const Text& line) override { host_.note(line); }

  private:
    Host& host_;
    Steps& steps_;
};

// A reader whose time counts to the facts' step.
template <class R, class... A>
std::function<R(A...)> timed(std::function<R(A...)> read, const Steps& steps) {
    // The closure copies the shared pointer to the counter and keeps no reference to steps, so a
    // reader abandoned on a worker can still add its time after run_batch has returned.
    return [read = std::move(read), facts = steps.facts](A... args) {
        const auto start = Clock::now();
        R r = read(args...);
        *facts += (Clock::now() - start).count();
        // A reader that throws never gets here and adds no time.
        return r;
    };
}

// The echo requests of one scan, counted for the live line and the verbose step.
class WatchedEcho final : public Echo {
  public:
    WatchedEcho(std::unique_ptr<Echo> echo, const BatchView& view, const ProgressSink& progress,
                const Steps& steps)
        : echo_(std::move(echo)), view_(view), progress_(progress), steps_(steps) {}
    ~WatchedEcho() override {
        if (line_.drawn()) progress_(Text());
        // The closing line of a scan, as ping tools give one, unless asked for quiet.
        if (!steps_.quiet)
            steps_.sink(
                fill(trn(u"kadmar: scan: %1 address tried, %2 answered, %3",
                         u"kadmar: scan: %1 addresses tried, %2 answered, %3", tried_),
                     {decimal(tried_), decimal(answered_), duration_text(Clock::now() - start_)}),
                false);
    }
    void start(std::uint32_t token, const Text& address) override {
        echo_->start(token, address);
        // An address asked once more under load keeps its token: it is no new address.
        if (token >= next_token_) {
            ++tried_;
            next_token_ = token + 1;
        }
        draw();
    }
    std::vector<EchoResult> collect(std::chrono::milliseconds most) override {
        auto results = echo_->collect(most);
        for (const auto& r : results) answered_ += ping_answered(r.statuses) ? 1 : 0;
        draw();
        return results;
    }
    void reserve(std::size_t in_flight) override {
        echo_->reserve(in_flight);
        for (const auto& line : echo_->limits()) steps_.say(line);
    }
    std::vector<Text> limits() const override { return echo_->limits(); }
    bool met_load() const override { return echo_->met_load(); }
    // Forwarded, or the scan never learns that answers were dropped.
    std::optional<std::uint64_t> dropped() const override { return echo_->dropped(); }

  private:
    void draw() {
        if (!progress_) return;
        const std::int64_t total = scan_count(view_.text(kScanCountBox)).value_or(0);
        if (auto line = line_.update(Clock::now(), tried_, total, answered_)) progress_(*line);
    }
    std::unique_ptr<Echo> echo_;
    const BatchView& view_;
    const ProgressSink& progress_;
    const Steps& steps_;
    ProgressLine line_;
    Clock::time_point start_ = Clock::now();
    std::int64_t tried_ = 0, answered_ = 0;
    std::uint32_t next_token_ = 0;
};

}  // namespace

// Gives the line to show, or nothing when the last one is less than 100 ms old, so a fast scan
// does not flood the sink. Calls at 0, 60 and 120 ms give lines at 0 and 120. The counts are
// passed in whole each time, so a skipped call loses nothing: the next line carries the current
// figures. The elapsed time runs from the first call.
std::optional<Text> ProgressLine::update(Clock::time_point now, std::int64_t tried,
                                         std::int64_t total, std::int64_t answered) {
    if (!start_) start_ = now;
    if (last_ && now - *last_ < std::chrono::milliseconds(100)) return std::nullopt;
    last_ = now;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *start_).count();
    return fill(tr(u"addresses tried: %1 of %2, answered: %3, %4"),
                {decimal(tried), decimal(total), decimal(answered),
                 fill(tr(u"%1 s"), {decimal(static_cast<std::int64_t>(seconds))})});
}

BatchView::BatchView(const BatchOptions& options, LineSink sink)
    : texts_(options.texts),
      folder_(options.folder),
      sink_(std::move(sink)),
      quiet_(options.quiet) {}

// A control that was given no text reads as empty, which the report writes as a bare label.
Text BatchView::text(Control c) const {
    const auto it = texts_.find(c);
    return it == texts_.end() ? Text() : it->second;
}

// A control without a stored value reads as 0.
int BatchView::value(Control c) const {
    const auto it = values_.find(c);
    return it == values_.end() ? 0 : it->second;
}

// Line breaks become spaces so that a message takes one line, and equal lines share one entry at
// the place of the first. A failed write of 41 lines sends the same message 41 times and comes out
// once, with "(41 times)".
void BatchView::message(const Text& text) {
    Text line = text;
    std::replace(line.begin(), line.end(), u'\n', u' ');
    std::replace(line.begin(), line.end(), u'\r', u' ');
    const auto it =
        std::find_if(said_.begin(), said_.end(), [&](const Said& s) { return s.line == line; });
    // The prefix decides the stream: only a message that starts with it goes to standard output
    // and survives quiet. It must match the wording in FUN_Yes_File; if one changes alone, the
    // message moves to standard error.
    if (it != said_.end())
        ++it->count;
    else
        said_.push_back({line, text.starts_with(u"Создан файл "), 1});
}

// Says the entries in the order they first came, with the count only on repeated ones, then
// forgets them so that a second flush says nothing twice.
void BatchView::flush() {
    for (const auto& s : said_) {
        if (quiet_ && !s.to_stdout) continue;
        sink_(s.count == 1
                  ? s.line
                  : s.line + u" " +
                        fill(trn(u"(%1 time)", u"(%1 times)", s.count), {decimal(s.count)}),
              s.to_stdout);
    }
    said_.clear();
}

namespace {

// The report of one run kept in memory, in the bytes the file would have been given; the file
// itself is neither written nor locked.
class KeptReport final : public Host {
  public:
    explicit KeptReport(Host& host) : host_(host) {}
    Written append(const Text&, std::string_view lines) override {
        bytes += lines;
        return {};
    }
    std::string encode(TextView text) override { return host_.encode(text); }
    Written can_append(const Text&) override { return {}; }
    LockResult lock_report(const Text&, std::chrono::milliseconds,
                           const std::function<void()>&) override {
        return {LockResult::State::Held, std::make_unique<ReportLock>(), {}};
    }
    bool file_exists(const Text& path) override { return host_.file_exists(path); }
    Text program_folder() override { return host_.program_folder(); }
    Text env(TextView name) override { return host_.env(name); }
    std::optional<Text> open_report(const Text&, const Text&) override { return std::nullopt; }
    Text user_folder() override { return host_.user_folder(); }
    bool folder_writable(const Text& folder) override { return host_.folder_writable(folder); }
    char16_t path_separator() const override { return host_.path_separator(); }
    void note(const Text& line) override { host_.note(line); }
    std::string bytes;

  private:
    Host& host_;
};

}  // namespace

int run_batch(const BatchOptions& options, Host& machine, LineSink sink, ReportSources sources,
              ProgressSink progress, const WriteBytes& records) {
    KeptReport kept(machine);
    BatchView view(options, sink);
    Steps steps{options.verbose && !options.quiet, sink};
    steps.quiet = options.quiet;
    TimedHost host(options.record_format ? static_cast<Host&>(kept) : machine, steps);
    sources.scan_parallel = options.scan_parallel;
    sources.lock_wait = options.lock_wait;
    if (!options.stamp) sources.stamp = nullptr;
    // The scan box's tick below and the run after it are one run: one lookup of the host name.
    if (!sources.host_lookup) sources.host_lookup = std::make_shared<HostLookupOnce>();
    if (const auto range = options.scan_range)
        sources.scan_address = [first = range->first](std::int64_t index) {
            return dotted(static_cast<std::uint32_t>(first + index - 1));
        };
    if (sources.echo)
        sources.echo = [echo = std::move(sources.echo), &view, &progress,
                        &steps]() -> std::unique_ptr<Echo> {
            auto made = echo();
            if (!made) return nullptr;
            return std::make_unique<WatchedEcho>(std::move(made), view, progress, steps);
        };
    sources.drives = timed(std::move(sources.drives), steps);
    sources.regional = timed(std::move(sources.regional), steps);
    sources.computer_name = timed(std::move(sources.computer_name), steps);
    sources.windows_dir = timed(std::move(sources.windows_dir), steps);
    sources.screen = timed(std::move(sources.screen), steps);
    sources.sys_info.version = timed(std::move(sources.sys_info.version), steps);
    sources.sys_info.processor = timed(std::move(sources.sys_info.processor), steps);
    sources.sys_info.memory = timed(std::move(sources.sys_info.memory), steps);
    sources.sockets.host_name = timed(std::move(sources.sockets.host_name), steps);
    sources.sockets.lookup = timed(std::move(sources.sockets.lookup), steps);
    sources.sockets.default_route = timed(std::move(sources.sockets.default_route), steps);
    // With --format, the facts go into the record, not into a file beside the report.
    std::optional<std::string> record_facts;
    if (sources.facts) {
        sources.facts = [facts = std::move(sources.facts), &steps, &record_facts,
                         to_record = options.record_format.has_value()](
                            const Text& path, const std::vector<DriveFacts>& drives) {
            const auto start = Clock::now();
            // The record names no file: its facts hold the whole software list.
            RunFacts got = facts(to_record ? Text() : path, drives);
            steps.say(fill(tr(u"kadmar: facts beside the report: %1"),
                           {duration_text(Clock::now() - start)}));
            if (to_record) {
                record_facts = got.object;
                got.line = nullptr;
                got.written = nullptr;
            }
            return got;
        };
    }
    if (!options.names) sources.host_names = nullptr;
    if (sources.host_names)
        sources.host_names = [names = std::move(sources.host_names),
                              &steps](const std::vector<Text>& answered) {
            const auto start = Clock::now();
            std::string got = names(answered);
            steps.say(fill(tr(u"kadmar: names of the scan's hosts: %1"),
                           {duration_text(Clock::now() - start)}));
            return got;
        };
    sources.printer_fonts = [fonts = std::move(sources.printer_fonts), &steps] {
        const auto start = Clock::now();
        auto got = fonts();
        steps.say(fill(tr(u"kadmar: printer fonts: %1"), {duration_text(Clock::now() - start)}));
        return got;
    };

    Форма1 form(view, host, std::move(sources));
    if (options.fonts) view.tick(kFontsBox);
    if (options.open) view.tick(kOpenBox);
    if (options.tell) view.tick(kTellBox);
    if (options.scan) {
        view.tick(kScanBox);
        form.click(kScanBox);
        // The tell the scan box switches on would come before the record on standard output,
        // which is the record's alone (and no file is written to tell of).
        if (options.record_format) view.set_value(kTellBox, 0);
    }
    form.click(kSaveButton);
    const auto& out = form.last_run();
    steps.say(
        fill(tr(u"kadmar: facts read: %1"), {duration_text(Clock::duration(steps.facts->load()))}));
    steps.say(fill(trn(u"kadmar: written: %1 line, %2 bytes, %3; the lock held %4",
                       u"kadmar: written: %1 lines, %2 bytes, %3; the lock held %4", steps.lines),
                   {decimal(steps.lines), decimal(steps.bytes), duration_text(steps.writing),
                    duration_text(steps.lock_held)}));
    view.flush();
    if (!out.completed)
        sink(tr(u"kadmar: the run ended early; the report has no closing rule"), false);
    if (!out.scan_done) sink(tr(u"kadmar: the network scan could not run"), false);
    if (!out.fonts_in_time)
        sink(tr(u"kadmar: the print server did not answer in time; no printer fonts listed"),
             false);
    if (out.failed_lines > 0) sink(failure_summary(out), false);  // the last word on stderr
    if (options.record_format) {
        std::string text = format_header(*options.record_format);
        for (auto& r : read_inventory_records(kept.bytes)) {
            r.facts = record_facts;
            // The names need no --facts: without it the record's facts hold them alone.
            if (out.host_names) r.facts = with_hosts(r.facts.value_or("{}"), *out.host_names);
            format_record(text, r, *options.record_format);
        }
        if (!records || !records(text)) {
            sink(tr(u"kadmar: cannot write the record"), false);
            return kExitIncomplete;
        }
    }
    // A run past the lock's wait wrote without it: its record may be mixed with another's.
    return out.completed && out.all_written && out.scan_done && out.fonts_in_time && out.opened &&
                   !out.lock_waited_out
               ? kExitOk
               : kExitIncomplete;
}

// Gives a delay from 0 up to and including the spread. The + 1 makes the upper end reachable and
// keeps a spread of 0 from dividing by zero: for 2 s the divisor is 2001, so 4001 gives 2000 ms
// and 2001 gives 0. A negative spread would wrap to a huge number; wait_spread lets only positive
// ones through.
std::chrono::milliseconds spread_delay(std::chrono::seconds spread, std::uint64_t random) {
    const auto most = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(spread).count());
    return std::chrono::milliseconds(static_cast<std::int64_t>(random % (most + 1)));
}

void wait_spread(const BatchOptions& options, std::uint64_t random) {
    if (options.spread.count() > 0)
        std::this_thread::sleep_for(spread_delay(options.spread, random));
}

ReportSources read_ahead(ReportSources s) {
    // Only the own name's lookup, which waits on the resolver, is asked ahead. Every other fact
    // the kernel answers at once from its own files, and asked in place it costs less than the
    // thread that would ask it ahead (most so where the threads run on other processors).
    if (const auto own = s.sockets.host_name().name)
        s.host_lookup = std::make_shared<HostLookupOnce>(s.sockets, *own);
    // Without an own name host_lookup stays as it came, and run_batch makes one if it is empty.
    return s;
}

}  // namespace kadmar
