// The whole report of one run on a made-up machine, byte for byte against a golden file. Set
// KADMAR_UPDATE_GOLDEN=1 to write the file anew after a deliberate change of format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "net/ip_lokal_mod.h"
#include "net/scan.h"
#include "sysinfo/drive_lines.h"
#include "sysinfo/font_lines.h"
#include "sysinfo/regional_lines.h"
#include "sysinfo/sys_lines.h"
#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/sysinfo/sample_facts.h"
#include "ui/handlers.h"

namespace kadmar {
namespace {

constexpr char16_t kNbsp[] = u"\u00A0";

RegionalFacts russian() { return test::russian_regional(); }

struct Machine {
    test::FakeHost host;
    test::FakeView view;
    test::FakeSockets sockets;
    test::FakeEcho echo;

    Collectors collectors() {
        Collectors c;
        c.disks = [](Report& r) {
            FUN_Disks(r,
                      {{u"A", kDriveRemovable, {}, {}, {}, {}, {}},
                       {u"C", kDriveFixed, u"NTFS", 52'613'349'376ULL, {}, u"SYSTEM", -2023406815},
                       {u"D", kDriveCdRom, {}, {}, {}, {}, {}},
                       {u"Z", kDriveNetwork, u"NTFS", 1'048'576, u"\\\\srv\\docs", {}, 0x1A2B3C4D}},
                      kNbsp);
        };
        c.separators = [](Report& r) { FUN_Separators(r, russian()); };
        c.locale = [](Report& r) {
            FUN_Locale(r, FUN_Comp_Name(u"OFFICE-7"), FUN_Win_Dir(u"C:\\WINDOWS"), russian());
        };
        c.ekran = [](Report& r) { Ekran(r, ScreenFacts{1920, 1080}); };
        c.sys_info = [](Report& r) {
            return FUN_Sys_Info(
                r,
                {[] {
                     return std::optional<VersionFacts>({u"Windows NT ", 6, 1, 7601});
                 },
                 [] {
                     return ProcessorFacts{u"Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz", 586};
                 },
                 [] {
                     return MemoryFacts{8'485'076'992ULL, 5'368'709'120ULL, 4'294'836'224ULL,
                                        4'150'000'000ULL};
                 }},
                kNbsp);
        };
        c.local_ip = [this] { return FUN_Local_IP(view, sockets); };
        c.sockets_init = [this] { FUN_Sockets_Init(view, sockets); };
        c.scan_box = [this](View& v) { scan_box(v, [&] { return FUN_Local_IP(v, sockets); }); };
        c.scan = [this](Report& r) {
            FUN_IP(
                r, [&] { return FUN_Local_IP(r.view(), sockets); }, &echo, 4);
        };
        c.fonts = [](Report& r) { FUN_FONTS(r, {u"Arial", u"Courier New", u"Times New Roman"}); };
        c.windows_dir = [] { return Text(u"C:\\WINDOWS"); };
        return c;
    }
};

TEST(GoldenReport, WholeRunOnAFixedMachine) {
    Machine m;
    m.host.environment[u"COMPUTERNAME"] = u"OFFICE-7";
    m.view.browse_answer = u"D:\\Отчёты";
    m.host.separator = u'\\';
    m.view.texts = {{Control::Текст1, u"ООО «Ромашка»"},
                    {Control::ИНН, u"7701234567"},
                    {Control::КПП, u"770101001"},
                    {Control::Тел, u"+7 (495) 123-45-67"},
                    {Control::ADRR, u"г. Москва, ул. Мира, д. 1"},
                    {Control::IP_END, u"6"}};
    m.echo.answering = {u"192.168.1.1", u"192.168.1.4", u"192.168.1.5"};
    for (auto c : {Control::Проверка3, Control::To_Rotin}) m.view.tick(c);
    Форма1 form(m.view, m.host, m.collectors());
    m.view.tick(Control::Проверка2);
    form.click(Control::Проверка2);
    form.click(Control::Комманда1);

    const std::string report = test::utf8(m.host.files[u"D:\\Отчёты\\Informations.txt"]);
    const std::string golden = std::string(KADMAR_TEST_DATA) + "/report.golden";
    if (std::getenv("KADMAR_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << report;
    EXPECT_EQ(report, test::read_file(golden));
    EXPECT_EQ(m.view.messages, std::vector<Text>{u"Создан файл D:\\Отчёты\\Informations.txt"});
    EXPECT_EQ(m.host.opened, std::vector<Text>{u"C:\\WINDOWS|D:\\Отчёты\\Informations.txt"});
}

}  // namespace
}  // namespace kadmar
