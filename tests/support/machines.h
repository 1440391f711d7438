#pragma once
// Made-up machines for whole report runs: their facts, handed to the real run as its readers.
// The golden machine's report is tests/data/report.golden.
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "folder/choice.h"
#include "report/sources.h"
#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/support/sample_facts.h"
#include "ui/handlers.h"

namespace kadmar::test {

struct MachineFacts {
    std::map<Control, Text> boxes;  // the organization, and IP_END for the scan
    Text computer_env;              // the environment's computername; empty: not set
    std::vector<DriveFacts> drives;
    RegionalFacts regional;  // its group separator groups the drive and memory figures too
    std::optional<Text> computer_name, windows_dir;
    std::optional<ScreenFacts> screen;
    VersionFacts version;
    ProcessorFacts processor;
    MemoryFacts memory;
    std::vector<std::uint8_t> address;           // the local address
    std::optional<std::vector<Text>> answering;  // the scan, when it is asked for
    std::optional<std::vector<Text>> fonts;      // the font section, when it is asked for
    // A stamped run's clock: its answer, nothing when it gave no time; unset: not stamped.
    std::optional<std::optional<LocalTime>> stamp;
};

inline MachineFacts golden_machine() {
    MachineFacts f;
    f.boxes = {{Control::Текст1, u"ООО «Ромашка»"},
               {Control::ИНН, u"7701234567"},
               {Control::КПП, u"770101001"},
               {Control::Тел, u"+7 (495) 123-45-67"},
               {Control::ADRR, u"г. Москва, ул. Мира, д. 1"},
               {Control::IP_END, u"6"}};
    f.computer_env = u"OFFICE-7";
    f.drives = {{u"A", kDriveRemovable, {}, {}, {}, {}, {}},
                {u"C", kDriveFixed, u"NTFS", 52'613'349'376ULL, {}, u"SYSTEM", -2023406815},
                {u"D", kDriveCdRom, {}, {}, {}, {}, {}},
                {u"Z", kDriveNetwork, u"NTFS", 1'048'576, u"\\\\srv\\docs", {}, 0x1A2B3C4D}};
    f.regional = russian_regional();
    f.computer_name = u"OFFICE-7";
    f.windows_dir = u"C:\\WINDOWS";
    f.screen = ScreenFacts{1920, 1080};
    f.version = {u"Windows NT ", 6, 1, 7601};
    f.processor = {u"Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz", 586};
    f.memory = {8'485'076'992ULL, 5'368'709'120ULL, 4'294'836'224ULL, 4'150'000'000ULL};
    f.address = {192, 168, 1, 33};
    f.answering = std::vector<Text>{u"192.168.1.1", u"192.168.1.4", u"192.168.1.5"};
    f.fonts = std::vector<Text>{u"Arial", u"Courier New", u"Times New Roman"};
    return f;
}

// A Linux machine: mount points for letters, no computername in the environment, no Windows
// directory, no display, an English locale, a memory count that could not be read.
inline MachineFacts linux_machine() {
    MachineFacts f;
    f.boxes = {{Control::Текст1, u"ИП Петров"},
               {Control::ИНН, u""},
               {Control::КПП, u""},
               {Control::Тел, u"8-800"},
               {Control::ADRR, u"Тверь"}};
    f.drives = {{u"/", kDriveFixed, u"ext4", 20'000'000'000ULL, {}, u"", 0},
                {u"/media/user/My Disk", kDriveRemovable, u"vfat", 0, {}, u"MY DISK", -1},
                {u"/net/share", kDriveNetwork, u"nfs4", 1'536, u"srv:/export", {}, {}}};
    f.regional.group_separator = u",";
    f.regional.today_short_date = u"12/22/2026";
    f.regional.noon_long_time = u"12:00:00 PM";
    f.regional.one_point_one = u"1.1";
    f.regional.language = u"English";
    f.regional.country = u"United States";
    f.regional.currency = u"$";
    f.regional.long_date = u"dddd, MMMM d, yyyy";
    f.regional.day_names = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                            u"Friday", u"Saturday", u"Sunday"};
    f.regional.short_day_names = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
    f.computer_name = u"build-07";
    f.windows_dir = std::nullopt;
    f.version = {u"Linux ", 6, 1, 0};
    f.processor = {u"AMD EPYC 7763 64-Core Processor", std::nullopt};
    f.memory = {16'777'216'000ULL, std::nullopt, 140'737'488'351'232ULL, 512};
    f.address = {10, 0, 0, 7};
    return f;
}

// A machine whose readers give its facts.
struct Machine {
    explicit Machine(MachineFacts f) : facts(std::move(f)) {
        sockets.address = facts.address;
        if (facts.answering) echo.answering = {facts.answering->begin(), facts.answering->end()};
    }

    ReportSources sources() {
        ReportSources s;
        s.choose_folder = FUN_Browse_Folder;
        s.drives = [this] { return facts.drives; };
        s.regional = [this] { return facts.regional; };
        s.computer_name = [this] { return facts.computer_name; };
        s.windows_dir = [this] { return facts.windows_dir; };
        s.screen = [this] { return facts.screen; };
        s.sys_info = {[this] { return std::optional<VersionFacts>(facts.version); },
                      [this] { return facts.processor; }, [this] { return facts.memory; }};
        s.sockets = sockets;
        s.echo = [this] { return std::make_unique<EchoRef>(echo); };
        s.scan_parallel = 4;
        s.printer_fonts = [this] { return facts.fonts.value_or(std::vector<Text>()); };
        if (facts.stamp) s.stamp = [this] { return *facts.stamp; };
        return s;
    }

    // One press of "Сохранить" with the sections the facts ask for, the report going to
    // `folder`; `open` ticks "Показать текстовый файл по завершении.".
    const Text& run(const Text& folder, char16_t separator, bool open = false) {
        if (!facts.computer_env.empty()) host.environment[u"COMPUTERNAME"] = facts.computer_env;
        view.browse_answer = folder;
        host.separator = separator;
        view.texts = facts.boxes;
        if (facts.fonts) view.tick(Control::Проверка3);
        if (open) view.tick(Control::To_Rotin);
        Форма1 form(view, host, prepare(sources()));
        if (facts.answering) {
            view.tick(Control::Проверка2);
            form.click(Control::Проверка2);
        }
        form.click(Control::Комманда1);
        return host.files[folder + separator + kReportFileName];
    }

    // What the readers go through on their way to the run.
    std::function<ReportSources(ReportSources)> prepare = [](ReportSources s) { return s; };
    MachineFacts facts;
    FakeHost host;
    FakeView view;
    FakeSockets sockets;
    FakeEcho echo;
};

}  // namespace kadmar::test
