// This OS's wiring of its facts into the report run: every reader set, and a whole run on this
// machine with every box ticked reads each of them.
#include "app/start/machine.h"

#include <gtest/gtest.h>

#include "app/run/report_run.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

TEST(MachineSources, EveryReaderIsSet) {
    const ReportSources s = machine_sources();
    const std::pair<const char*, bool> readers[] = {
        {"drives", bool(s.drives)},
        {"regional", bool(s.regional)},
        {"computer_name", bool(s.computer_name)},
        {"windows_dir", bool(s.windows_dir)},
        {"screen", bool(s.screen)},
        {"version", bool(s.sys_info.version)},
        {"processor", bool(s.sys_info.processor)},
        {"memory", bool(s.sys_info.memory)},
        {"sockets startup", bool(s.sockets.startup)},
        {"sockets cleanup", bool(s.sockets.cleanup)},
        {"host name", bool(s.sockets.host_name)},
        {"host lookup", bool(s.sockets.lookup)},
        {"default route", bool(s.sockets.default_route)},
        {"echo", bool(s.echo)},
        {"printer fonts", bool(s.printer_fonts)},
    };
    for (const auto& [name, set] : readers) EXPECT_TRUE(set) << name;
    EXPECT_GE(s.scan_parallel, 1);
}

TEST(MachineSources, AWholeRunReadsThisMachine) {
    test::FakeHost host;
    test::FakeView view;
    view.browse_answer = u"out";
    // A scan of no address at all: the echo is made, nothing is sent.
    view.texts = {{Control::IP, u"127.0.0."}, {Control::IP_END, u"0"}};
    for (auto c : {Control::Проверка1, Control::Проверка2, Control::Проверка3}) view.tick(c);
    const RunOutcome out = run_report(view, host, machine_sources());
    EXPECT_TRUE(out.completed);
    EXPECT_TRUE(out.all_written);
    const Text report = host.files[out.report_path];
    for (const char16_t* label :
         {u" Диск: ", u" Имя компьютера: ", u" Разрешение экрана: ", u" Версия ОС ",
          u" Процессор : ", u" Полная Физическая Память: ", u" Локальный IP адрес:________",
          u" IP адреса сети", u" Доступные шрифты", u" ======"})
        EXPECT_NE(report.find(label), Text::npos) << test::utf8(label);
}

}  // namespace
}  // namespace kadmar
