#include "start/batch.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/bounded.h"
#include "ui/handlers.h"

namespace kadmar {
namespace {

bool digits_only(const Text& t) {
    return std::all_of(t.begin(), t.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; });
}

// The number that `text` spells in decimal digits, leading zeros allowed, when it is at most
// `max`; the one rule of every numeric option.
std::optional<std::int64_t> number_up_to(const Text& text, std::int64_t max) {
    if (text.empty() || !digits_only(text)) return std::nullopt;
    const auto first = text.find_first_not_of(u'0');
    if (first == Text::npos) return 0;
    if (text.size() - first > 18) return std::nullopt;
    std::int64_t n = 0;
    for (std::size_t i = first; i < text.size(); ++i) n = n * 10 + (text[i] - u'0');
    if (n > max) return std::nullopt;
    return n;
}

struct TextOption {
    const char16_t* name;
    Control control;
    bool digits;
};
constexpr TextOption kTextOptions[] = {
    {u"--name", Control::Текст1, false},  {u"--inn", Control::ИНН, true},
    {u"--kpp", Control::КПП, true},       {u"--tel", Control::Тел, false},
    {u"--address", Control::ADRR, false}, {u"--ip", Control::IP, false},
    {u"--count", Control::IP_END, true},
};

constexpr int kMaxLockWait = 86400;  // a day

// "kadmar: 41 lines not written to <path>: Permission denied", the reasons each once.
Text failure_summary(const RunOutcome& out) {
    Text line = u"kadmar: " + decimal(out.failed_lines) +
                (out.failed_lines == 1 ? u" line" : u" lines") + u" not written to " +
                out.report_path;
    for (std::size_t i = 0; i < out.failure_reasons.size(); ++i)
        line += (i == 0 ? u": " : u"; ") + out.failure_reasons[i];
    return line;
}

}  // namespace

bool russian_messages(const std::optional<Text>& lc_all, const std::optional<Text>& lc_messages,
                      const std::optional<Text>& lang) {
    for (const auto* v : {&lc_all, &lc_messages, &lang})
        if (*v && !(*v)->empty()) return (*v)->starts_with(u"ru");
    return false;
}

Text usage_text() {
    return u"Usage: kadmar [--batch [OPTION]...]\n"
           u"  or:  kadmar --read FILE... [--latest] [--format FORMAT] [--excel]\n"
           u"Without options, open the window. With --batch, append the report to\n"
           u"Informations.txt without a window. With --read, write the runs of a report as\n"
           u"records, in UTF-8 on standard output (FILE \"-\": standard input).\n"
           u"\n"
           u"Options of --batch:\n"
           u"  --folder DIR        folder of Informations.txt (default: the current folder)\n"
           u"  --name TEXT         organization name\n"
           u"  --inn DIGITS        taxpayer number (ИНН)\n"
           u"  --kpp DIGITS        registration reason code (КПП)\n"
           u"  --tel TEXT          telephone\n"
           u"  --address TEXT      address\n"
           u"  --scan              ping the subnet (also --tell)\n"
           u"  --ip TEXT           subnet prefix, e.g. 192.168.1.\n"
           u"  --count DIGITS      how many addresses to try\n"
           u"  --scan-parallel N   echo requests in flight at once (1 = one after another)\n"
           u"  --fonts             list the default printer's fonts\n"
           u"  --lock-wait SECONDS how long to wait for other runs writing the same report\n"
           u"                      (default 30); then the report is written anyway\n"
           u"  --open              open the report when done\n"
           u"  --tell              say whether the report file exists\n"
           u"  --stamp             add the run's local date, time and UTC offset (ISO 8601)\n"
           u"                      as the organization block's last line\n"
           u"  --format jsonl|csv  write this run's record to standard output as --read\n"
           u"                      would, instead of appending to the report\n"
           u"\n"
           u"Options of --read:\n"
           u"  --format FORMAT     jsonl (the default), csv, drives-csv, html: one page with\n"
           u"                      the latest run of each machine, its flags and its history;\n"
           u"                      or xlsx (Linux): sheets of the runs, drives and hosts\n"
           u"  --latest            one record per machine: its last run, with runs_seen\n"
           u"  --excel             CSV for Excel: a byte-order mark, \";\" between the cells, no\n"
           u"                      cell that starts a formula (leading zeros need xlsx)\n"
           u"\n"
           u"Other options:\n"
           u"  -h, --help          show this help and exit\n"
           u"  -V, --version       show the version and exit\n"
           u"  --                  end of the options\n"
           u"\n"
           u"Exit status:\n"
           u"  0  every line written (--read: every run complete)\n"
           u"  1  a line not written, the run ended early, the scan could not run, or --fonts\n"
           u"     and the print server did not answer in time (--read: some run cut short or\n"
           u"     not as written)\n"
           u"  2  a usage error (--read: or a file that cannot be read); the window without a\n"
           u"     display";
}

Command parse_command(const std::vector<Text>& args, const Text& current_folder) {
    Command cmd;
    cmd.batch.folder = current_folder;
    auto fail = [&](Text why) {
        cmd.kind = CommandKind::UsageError;
        cmd.error = std::move(why);
        return cmd;
    };
    bool batch = false, read = false, batch_option = false;
    bool latest = false, excel = false;
    std::optional<Text> format;
    std::vector<Text> operands;  // the arguments that are no options
    for (std::size_t i = 0; i < args.size(); ++i) {
        Text name = args[i];
        if (name == u"--") {  // what follows is no option
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            args.end());
            break;
        }
        // Only what begins with "-" is an option: a file dropped on the program, or the path a
        // shortcut adds, is not.
        if (!name.starts_with(u"-") || name == u"-") {  // "-" alone: --read's standard input
            operands.push_back(name);
            continue;
        }
        std::optional<Text> inline_value;
        if (const auto eq = name.find(u'='); name.starts_with(u"--") && eq != Text::npos) {
            inline_value = name.substr(eq + 1);
            name.resize(eq);
        }
        auto value = [&]() -> std::optional<Text> {
            if (inline_value) return inline_value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        auto flag = [&](bool& target) {
            if (inline_value) return false;
            target = true;
            return true;
        };
        if (name == u"--help" || name == u"-h" || name == u"--version" || name == u"-V") {
            if (inline_value) return fail(name + u" takes no value");
            cmd.kind =
                name == u"--help" || name == u"-h" ? CommandKind::Help : CommandKind::Version;
            return cmd;
        }
        if (name == u"--read" || name == u"--format") {
            auto v = value();
            if (!v)
                return fail(name == u"--read" ? u"--read needs a file (\"-\": standard input)"
                                              : u"--format needs jsonl, csv, drives-csv, html or xlsx");
            if (name == u"--read") {
                read = true;
                cmd.read.files.push_back(*v);
            } else {
                format = *v;
            }
            continue;
        }
        if (name == u"--latest" || name == u"--excel") {
            if (inline_value) return fail(name + u" takes no value");
            (name == u"--latest" ? latest : excel) = true;
            continue;
        }
        batch_option = batch_option || name != u"--batch";
        if (name == u"--batch") {
            if (!flag(batch)) return fail(u"--batch takes no value");
            continue;
        }
        if (name == u"--scan" || name == u"--fonts" || name == u"--open" || name == u"--tell" ||
            name == u"--stamp") {
            bool& target = name == u"--scan"    ? cmd.batch.scan
                           : name == u"--fonts" ? cmd.batch.fonts
                           : name == u"--open"  ? cmd.batch.open
                           : name == u"--tell"  ? cmd.batch.tell
                                                : cmd.batch.stamp;
            if (!flag(target)) return fail(name + u" takes no value");
            continue;
        }
        if (name == u"--folder") {
            auto v = value();
            if (!v) return fail(u"--folder needs a folder");
            cmd.batch.folder = *v;
            continue;
        }
        if (name == u"--scan-parallel") {
            auto v = value();
            const auto n = v ? number_up_to(*v, 4096) : std::nullopt;
            if (!n || *n < 1) return fail(u"--scan-parallel needs a number from 1 to 4096");
            cmd.batch.scan_parallel = static_cast<int>(*n);
            continue;
        }
        if (name == u"--lock-wait") {
            auto v = value();
            const auto n = v ? number_up_to(*v, kMaxLockWait) : std::nullopt;
            if (!n) return fail(u"--lock-wait needs seconds from 0 to " + decimal(kMaxLockWait));
            cmd.batch.lock_wait = std::chrono::seconds(*n);
            continue;
        }
        const auto* opt = std::find_if(std::begin(kTextOptions), std::end(kTextOptions),
                                       [&](const TextOption& o) { return name == o.name; });
        if (opt == std::end(kTextOptions)) return fail(u"unknown option: " + args[i]);
        auto v = value();
        if (!v) return fail(name + u" needs a value");
        if (opt->digits && !digits_only(*v)) return fail(name + u" takes digits only: " + *v);
        if (opt->control == Control::IP_END && !v->empty() && !number_up_to(*v, 2147483647))
            return fail(u"--count needs a number from 0 to 2147483647: " + *v);
        cmd.batch.texts[opt->control] = *v;
    }
    if (read) {
        if (batch || batch_option) return fail(u"--read takes no options of --batch");
        // --read FILE...: the files after the first are operands.
        cmd.read.files.insert(cmd.read.files.end(), operands.begin(), operands.end());
        if (format) {
            const auto f = read_format(*format);
            if (!f) return fail(u"--format needs jsonl, csv, drives-csv, html or xlsx: " + *format);
            cmd.read.output.format = *f;
        }
        cmd.read.output.latest = latest;
        const ReadFormat f = cmd.read.output.format;
        if (excel && f != ReadFormat::Csv && f != ReadFormat::DrivesCsv)
            return fail(u"--excel goes with --format csv or drives-csv");
        cmd.read.output.excel = excel;
        cmd.kind = CommandKind::Read;
        return cmd;
    }
    if (std::find(operands.begin(), operands.end(), u"-") != operands.end())
        return fail(u"unknown option: -");
    if (format && batch) {
        // This run's record, as --read would give it, instead of a line in the shared file.
        const auto f = read_format(*format);
        if (f != ReadFormat::Jsonl && f != ReadFormat::Csv)
            return fail(u"--batch --format needs jsonl or csv: " + *format);
        if (cmd.batch.open || cmd.batch.tell)
            return fail(u"--batch --format writes no file to open or tell of");
        cmd.batch.record_format = f;
    } else if (format) {
        return fail(u"--format goes with --read, or jsonl and csv with --batch");
    }
    if (latest || excel) return fail(u"--latest and --excel go with --read");
    const std::optional<Text> operand =
        operands.empty() ? std::nullopt : std::optional<Text>(operands.front());
    if (!batch) {
        if (batch_option) return fail(u"options other than --help and --version need --batch");
        return cmd;  // the window, whatever else it was handed
    }
    if (operand) return fail(u"unexpected argument: " + *operand);
    cmd.kind = CommandKind::Batch;
    return cmd;
}

std::optional<TextReply> text_reply(const Command& cmd, TextView version) {
    switch (cmd.kind) {
        case CommandKind::Help:
            return TextReply{{usage_text()}, {}, kExitOk};
        case CommandKind::Version:
            return TextReply{{u"kadmar " + Text(version)}, {}, kExitOk};
        case CommandKind::UsageError:
            return TextReply{{}, {u"kadmar: " + cmd.error, u"Try 'kadmar --help'."}, kExitUsage};
        case CommandKind::Window:
        case CommandKind::Batch:
        case CommandKind::Read:
            break;
    }
    return std::nullopt;
}

BatchView::BatchView(const BatchOptions& options, LineSink sink)
    : texts_(options.texts), folder_(options.folder), sink_(std::move(sink)) {}

Text BatchView::text(Control c) const {
    const auto it = texts_.find(c);
    return it == texts_.end() ? Text() : it->second;
}

int BatchView::value(Control c) const {
    const auto it = values_.find(c);
    return it == values_.end() ? 0 : it->second;
}

void BatchView::message(const Text& text) {
    Text line = text;
    std::replace(line.begin(), line.end(), u'\n', u' ');
    std::replace(line.begin(), line.end(), u'\r', u' ');
    sink_(line, text.starts_with(u"Создан файл "));
}

namespace {

// The report of one run kept in memory, in the bytes the file would have been given; the file
// itself is neither written nor locked.
class KeptReport final : public Host {
  public:
    explicit KeptReport(Host& host) : host_(host) {}
    Written append_line(const Text&, TextView line) override {
        bytes += to_ansi(line) + "\r\n";
        return {};
    }
    LockResult lock_report(const Text&, std::chrono::milliseconds,
                           const std::function<void()>&) override {
        return {LockResult::State::Held, std::make_unique<ReportLock>(), {}};
    }
    bool file_exists(const Text& path) override { return host_.file_exists(path); }
    Text program_folder() override { return host_.program_folder(); }
    Text env(TextView name) override { return host_.env(name); }
    void open_report(const Text&, const Text&) override {}
    char16_t path_separator() const override { return host_.path_separator(); }
    void note(const Text& line) override { host_.note(line); }
    std::string bytes;

  private:
    Host& host_;
};

}  // namespace

int run_batch(const BatchOptions& options, Host& system, LineSink sink, ReportSources sources,
              const WriteBytes& records) {
    KeptReport kept(system);
    Host& host = options.record_format ? static_cast<Host&>(kept) : system;
    BatchView view(options, sink);
    sources.scan_parallel = options.scan_parallel;
    sources.lock_wait = options.lock_wait;
    if (!options.stamp) sources.stamp = nullptr;
    // The scan box's tick below and the run after it are one run: one lookup of the host name.
    sources.host_lookup = std::make_shared<HostLookupOnce>();
    Форма1 form(view, host, std::move(sources));
    if (options.fonts) view.tick(kFontsBox);
    if (options.open) view.tick(kOpenBox);
    if (options.tell) view.tick(kTellBox);
    if (options.scan) {
        view.tick(kScanBox);
        form.click(kScanBox);
    }
    form.click(Control::Комманда1);
    const auto& out = form.last_run();
    if (!out.fonts_in_time)
        view.note(u"kadmar: the print server did not answer in time; no printer fonts listed");
    if (out.failed_lines > 0) sink(failure_summary(out), false);  // the last word on stderr
    if (options.record_format) {
        std::string text = format_header(*options.record_format);
        for (const auto& r : read_inventory_records(kept.bytes))
            format_record(text, r, *options.record_format);
        if (!records || !records(text)) {
            sink(u"kadmar: cannot write the record", false);
            return kExitIncomplete;
        }
    }
    return out.completed && out.all_written && out.scan_done && out.fonts_in_time ? kExitOk
                                                                                  : kExitIncomplete;
}

ReportSources read_ahead(ReportSources s) {
    // The waits on others each on a worker of their own; what the kernel answers at once in turn
    // on one more (a thread costs about as much as such a query).
    s.drives = asked_early(std::move(s.drives));
    s.screen = asked_early(std::move(s.screen));
    InTurn quick_facts;
    s.regional = quick_facts.add(std::move(s.regional));
    s.computer_name = quick_facts.add(std::move(s.computer_name));
    s.windows_dir = quick_facts.add(std::move(s.windows_dir));
    s.sys_info.version = quick_facts.add(std::move(s.sys_info.version));
    s.sys_info.processor = quick_facts.add(std::move(s.sys_info.processor));
    s.sys_info.memory = quick_facts.add(std::move(s.sys_info.memory));
    s.sockets.default_route = quick_facts.add(std::move(s.sockets.default_route));
    quick_facts.start();
    // The run looks up the own name; another name is looked up when asked.
    if (const auto own = s.sockets.host_name().name) {
        auto lookup = std::move(s.sockets.lookup);
        auto early =
            asked_early<std::optional<HostAddresses>>([lookup, own] { return lookup(*own); });
        s.sockets.lookup = [lookup, own, early](const std::string& name) {
            return name == *own ? early() : lookup(name);
        };
    }
    return s;
}

}  // namespace kadmar
