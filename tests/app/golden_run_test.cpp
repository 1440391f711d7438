// The whole report of one run on a made-up machine, byte for byte against a golden file. Set
// KADMAR_UPDATE_GOLDEN=1 to write the file anew after a deliberate change of format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/sysinfo/sample_facts.h"
#include "ui/handlers.h"

namespace kadmar {
namespace {

RegionalFacts russian() {
    return test::russian_regional();
}

// The fakes hold both what a run reads and what it leaves behind, so a test fills them before the
// clicks and inspects them afterwards. The echo source captures a pointer to this object, so a
// Machine must stay in place and outlive whatever uses its sources.
struct Machine {
    test::FakeHost host;
    test::FakeView view;
    test::FakeSockets sockets;
    test::FakeEcho echo;

    ReportSources sources() {
        ReportSources s;
        s.drives = [] {
            // C's last value, -2023406815, is 0x87654321 read as a signed 32-bit number, so one
            // drive has the top bit set while Z's value is positive. A and D leave every field
            // after the kind empty.
            return std::vector<DriveFacts>{
                {u"A", kDriveRemovable, {}, {}, {}, {}, {}},
                {u"C", kDriveFixed, u"NTFS", 52'613'349'376ULL, {}, u"SYSTEM", -2023406815},
                {u"D", kDriveCdRom, {}, {}, {}, {}, {}},
                {u"Z", kDriveNetwork, u"NTFS", 1'048'576, u"\\\\srv\\docs", {}, 0x1A2B3C4D}};
        };
        s.regional = russian;
        s.computer_name = [] { return std::optional<Text>(u"OFFICE-7"); };
        s.windows_dir = [] { return std::optional<Text>(u"C:\\WINDOWS"); };
        s.screen = [] { return std::optional<ScreenFacts>({1920, 1080}); };
        s.sys_info = {[] {
                          return std::optional<VersionFacts>({u"Windows NT ", 6, 1, 7601});
                      },
                      [] {
                          return ProcessorFacts{u"Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz", 586};
                      },
                      [] {
                          // Three of these are whole multiples of 1024. The last is not:
                          // 4'150'000'000 / 1024 is 4052734.375, which truncates to 4052734.
                          return MemoryFacts{8'485'076'992ULL, 5'368'709'120ULL, 4'294'836'224ULL,
                                             4'150'000'000ULL};
                      }};
        s.sockets = sockets;
        s.echo = [this] { return std::make_unique<test::EchoRef>(echo); };
        s.scan_parallel = 4;
        s.printer_fonts = [] {
            return std::vector<Text>{u"Arial", u"Courier New", u"Times New Roman"};
        };
        return s;
    }
};

TEST(GoldenReport, WholeRunOnAFixedMachine) {
    Machine m;
    m.host.environment[u"COMPUTERNAME"] = u"OFFICE-7";
    m.view.browse_answer = u"D:\\Отчёты";
    // Together with the browse answer this gives the path looked up below: folder, backslash,
    // Informations.txt. The fake needs a backslash whatever platform the test runs on.
    m.host.separator = u'\\';
    m.view.texts = {{Control::Текст1, u"ООО «Ромашка»"},
                    {Control::ИНН, u"7701234567"},
                    {Control::КПП, u"770101001"},
                    {Control::Тел, u"+7 (495) 123-45-67"},
                    {Control::ADRR, u"г. Москва, ул. Мира, д. 1"},
                    {Control::IP_END, u"6"}};
    m.echo.answering = {u"192.168.1.1", u"192.168.1.4", u"192.168.1.5"};
    for (auto c : {Control::Проверка3, Control::To_Rotin}) m.view.tick(c);
    Форма1 form(m.view, m.host, m.sources());
    // The tick and the click are separate calls; the tick comes first so that the click is handled
    // with the box already set.
    m.view.tick(Control::Проверка2);
    form.click(Control::Проверка2);
    form.click(Control::Комманда1);

    const std::string report = test::utf8(m.host.files[u"D:\\Отчёты\\Informations.txt"]);
    const std::string golden = std::string(KADMAR_TEST_DATA) + "/report.golden";
    // Any value of the variable triggers the rewrite, even an empty one. The temporary stream is
    // closed at the end of this statement, so the comparison below already reads the new file;
    // binary mode keeps the line ends as they are.
    if (std::getenv("KADMAR_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << report;
    EXPECT_EQ(report, test::read_file(golden));
    EXPECT_EQ(m.view.messages, std::vector<Text>{u"Создан файл D:\\Отчёты\\Informations.txt"});
    EXPECT_EQ(m.host.opened, std::vector<Text>{u"C:\\WINDOWS|D:\\Отчёты\\Informations.txt"});
}

}  // namespace
}  // namespace kadmar
