// This OS's wiring of its facts into the report run: every reader set, a whole run on this
// machine with every box ticked reads each of them, and its drive figures are grouped as the
// user's locale groups numbers.
#include "start/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>

#include "report/run.h"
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

// The locale of numbers is named by the test's environment (KADMAR_NUMBER_LOCALE, beside the
// settings that make it so; see CMakeLists.txt), so the expectation does not come from the code
// under test.
TEST(MachineLocale, DriveFreeSpaceGroupedAsTheLocaleGroups) {
    struct Case {
        const char* locale;
        const char* figure;  // a figure of kilobytes, as a pattern over its UTF-8
    } const cases[] = {
        {"ru_RU", "[0-9]{1,3}(\xC2\xA0[0-9]{3})*"},  // no-break space
        {"en_US", "[0-9]{1,3}(,[0-9]{3})*"},
        {"en_IN", "([0-9]{1,2}(,[0-9]{2})*,)?[0-9]{1,3}"},  // 7,67,64,848
    };
    const char* want = std::getenv("KADMAR_NUMBER_LOCALE");
    const Case* c = nullptr;
    for (const auto& k : cases)
        if (want && std::string(want) == k.locale) c = &k;
    if (!c) GTEST_SKIP() << "run with KADMAR_NUMBER_LOCALE set to one of the table's locales";

    test::FakeHost host;
    test::FakeView view;
    view.browse_answer = u"out";
    const RunOutcome out = run_report(view, host, machine_sources());
    ASSERT_TRUE(out.completed);
    const std::string report = test::utf8(host.files[out.report_path]);
    const std::regex line("Своб\\.: ([^\t]*?) Кб\\.");
    const std::regex figure(c->figure);
    std::size_t figures = 0, long_figures = 0;
    for (std::sregex_iterator it(report.begin(), report.end(), line), end; it != end; ++it) {
        const std::string f = (*it)[1];
        EXPECT_TRUE(std::regex_match(f, figure)) << c->locale << ": " << f;
        ++figures;
        long_figures +=
            std::count_if(f.begin(), f.end(), [](char d) { return d >= '0' && d <= '9'; }) >= 6;
    }
    ASSERT_GT(figures, 0u) << "no drive with a free space figure";
    // Six digits tell groups of two from groups of three.
    if (long_figures == 0) GTEST_SKIP() << "no drive has 100 MB free";
}

}  // namespace
}  // namespace kadmar
