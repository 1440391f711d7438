#include "report/run.h"

#include "base/messages.h"
#include "base/report_labels.h"
#include "net/local_address.h"
#include "net/scan.h"
#include "report/drive_lines.h"
#include "report/font_lines.h"
#include "report/regional_lines.h"
#include "report/writer.h"

namespace kadmar {
namespace {

// Every text read from the machine has its control characters written as "?" (udev decodes
// "\x0d\x0a" in a drive label, which would start a line of its own); the lines keep their own
// TABs, and the five typed fields go as typed.
void clean(std::optional<Text>& t) {
    if (t) *t = without_controls(*t);
}

ReportSources facts_without_controls(ReportSources s) {
    s.drives = [read = std::move(s.drives)] {
        auto drives = read();
        for (auto& d : drives) {
            clean(d.letter);
            clean(d.file_system);
            clean(d.share_name);
            clean(d.volume_name);
        }
        return drives;
    };
    s.regional = [read = std::move(s.regional)] {
        RegionalFacts r = read();
        for (Text* t :
             {&r.today_short_date, &r.noon_long_time, &r.one_point_one, &r.group_separator})
            *t = without_controls(*t);
        for (auto* t : {&r.language, &r.country, &r.currency, &r.long_date}) clean(*t);
        for (auto& t : r.day_names) clean(t);
        for (auto& t : r.short_day_names) clean(t);
        return r;
    };
    for (auto* text : {&s.computer_name, &s.windows_dir})
        *text = [read = std::move(*text)] {
            auto t = read();
            clean(t);
            return t;
        };
    s.sys_info.version = [read = std::move(s.sys_info.version)] {
        auto v = read();
        if (v) v->platform_word = without_controls(v->platform_word);
        return v;
    };
    s.sys_info.processor = [read = std::move(s.sys_info.processor)] {
        auto p = read();
        clean(p.name);
        return p;
    };
    s.printer_fonts = [read = std::move(s.printer_fonts)] {
        auto fonts = read();
        if (fonts)
            for (auto& f : *fonts) f = without_controls(f);
        return fonts;
    };
    return s;
}

// The scan's lines on their way to the report, with the addresses that answered kept.
class AnsweredHosts final : public ReportLines {
  public:
    explicit AnsweredHosts(ReportLines& report) : report_(report) {}
    void write(TextView line) override {
        if (line.starts_with(label::kHost)) hosts.emplace_back(line.substr(Text(label::kHost).size()));
        report_.write(line);
    }
    View& view() override { return report_.view(); }
    std::vector<Text> hosts;

  private:
    ReportLines& report_;
};

}  // namespace

Text chooser_start(Host& host) {
    const Text program = host.program_folder();
    if (host.folder_writable(program)) return program;
    const Text user = host.user_folder();
    return user.empty() ? program : user;
}

void FUN_Yes_File(View& view, Host& host, const Text& report_path) {
    if (host.file_exists(report_path))
        view.message(u"Создан файл " + report_path);
    else
        view.message(u"Файл создать не удалось");
}

RunOutcome run_report(View& view, Host& host, const ReportSources& sources) {
    const ReportSources s = facts_without_controls(sources);
    const Text folder = s.choose_folder(view, chooser_start(host), host.path_separator());
    Report r(host, view, folder, s.lock_wait);
    std::optional<std::vector<DriveFacts>> drives;  // read early where the facts take them too
    std::function<void(const std::string&)> add_hosts;
    if (s.facts) {
        const Text path = folder + kFactsFileName;
        drives = s.drives();
        RunFacts facts = s.facts(path, *drives);
        add_hosts = std::move(facts.add_hosts);
        if (facts.line) r.beside(path, std::move(facts.line), std::move(facts.written));
    }
    // A file that cannot be written shows each line's message as the line is reached.
    r.check_file();
    bool scan_done = true, fonts_in_time = true, opened = true;
    std::optional<std::string> host_names;
    // Every way out writes what was gathered first, under the lock, and lets go.
    auto outcome = [&](bool completed) {
        r.flush();
        return RunOutcome{completed,     r.all_written(),  scan_done,
                          r.path(),      r.failed_lines(), r.failure_reasons(),
                          fonts_in_time, opened,           r.lock_waited_out(),
                          host_names};
    };
    // The address line and the scan take one lookup between them.
    const auto lookup = s.host_lookup ? s.host_lookup : std::make_shared<HostLookupOnce>();
    auto local_ip = [&] { return FUN_Local_IP(view, s.sockets, lookup.get()); };

    r.write(label::kOrgHeader);
    r.write(label::kName + view.text(Control::Текст1));
    r.write(label::kInn + view.text(Control::ИНН));
    r.write(label::kKpp + view.text(Control::КПП));
    r.write(label::kTel + view.text(Control::Тел));
    r.write(label::kAddress + view.text(Control::ADRR));
    if (s.stamp) {
        // A clock that gives no time leaves the label alone: the run was stamped, its time unknown.
        const auto now = s.stamp();
        r.write(label::kStamp + (now ? iso8601(*now) : Text()));
    }
    r.write(label::kDriveHeader);
    // Read once: the drive and memory figures are grouped with its separator, the drive
    // figures by its grouping too (the memory figures keep groups of three).
    const RegionalFacts regional = s.regional();
    FUN_Disks(r, drives ? std::move(*drives) : s.drives(), regional.group_separator,
              regional.grouping);
    r.write(label::kSystemHeader);
    r.write(without_controls(host.env(u"computername")));
    FUN_Separators(r, regional);
    const Text computer_name = FUN_Comp_Name(s.computer_name());
    FUN_Locale(r, computer_name, FUN_Win_Dir(s.windows_dir()), regional);
    Ekran(r, s.screen());
    if (!FUN_Sys_Info(r, s.sys_info, regional.group_separator)) return outcome(false);
    r.write(label::kLocalIp + local_ip());
    if (view.ticked(kScanBox)) {
        r.write(label::kScanHeader);
        AnsweredHosts answered(r);
        {
            // The echo requests' sockets or handles live for one scan only.
            const auto echo = s.echo();
            scan_done = FUN_IP(answered, local_ip, echo.get(), s.scan_parallel, s.scan_address,
                               [&](const Text& line) { host.note(line); });  // the subnet scan
        }
        // The names after the sweep, the report's lines as they are.
        if (s.host_names) {
            host_names = s.host_names(answered.hosts);
            if (add_hosts) add_hosts(*host_names);
        }
        // The run starts the sockets once more; when they do not start, the scan had none.
        if (!FUN_Sockets_Init(view, s.sockets)) scan_done = false;
    }
    if (view.ticked(kFontsBox)) {
        r.write(label::kFontHeader);
        const auto fonts = s.printer_fonts();
        fonts_in_time = fonts.has_value();
        FUN_FONTS(r, fonts.value_or(std::vector<Text>{}));
    }
    r.write(label::kClosingRule);
    RunOutcome done = outcome(true);  // the whole run in one append; the next run may write
    if (view.ticked(kOpenBox)) {
        if (const auto why = host.open_report(FUN_Win_Dir(s.windows_dir()), r.path())) {
            done.opened = false;
            host.note(fill(tr(u"kadmar: cannot open the report: %1"), {*why}));
        }
    }
    if (view.ticked(kTellBox)) FUN_Yes_File(view, host, r.path());
    return done;
}

}  // namespace kadmar
