/*
 * Drives complete report runs against in-memory fakes and compares what comes out. A fake window
 * supplies the field texts, ticked boxes and folder choice, a fake host holds the files and
 * environment, and probe collectors supply marker lines. run_report takes all three; the tests
 * then look at the file text, the messages, the opened reports and the returned outcome. Scene
 * bundles the parts with usable defaults, and a test must change them before it calls run().
 */
#include <gtest/gtest.h>

#include "app/report_run.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

using test::FakeHost;
using test::FakeView;

// Collectors that write one marker line each and log their calls, so the order is visible.
struct Probe {
    // Collector names in the order they were called, including those that write no line of their
    // own.
    std::vector<std::string> calls;
    // What the sys_info collector returns; false ends the run after its marker line.
    bool version_ok = true;
    // The lambdas keep a pointer to this Probe, so it must stay alive and in place for as long as
    // the returned Collectors are used.
    Collectors collectors() {
        Collectors c;
        // The inner lambda copies the name pointer because the outer call is over by the time a
        // collector runs; the string literals themselves last for the whole program.
        auto line = [this](const char* name) {
            return [this, name](Report& r) {
                calls.push_back(name);
                r.write(u"<" + test::u16(name) + u">");
            };
        };
        c.disks = line("disks");
        c.separators = line("separators");
        c.locale = line("locale");
        c.ekran = line("ekran");
        // Logs and writes before returning, so the marker stands in the report even when the
        // result is false.
        c.sys_info = [this](Report& r) {
            calls.push_back("sys_info");
            r.write(u"<sys_info>");
            return version_ok;
        };
        // Returns the address instead of writing it; the run puts its own label in front.
        c.local_ip = [this] {
            calls.push_back("local_ip");
            return Text(u"10.1.2.3");
        };
        c.scan = line("scan");
        // Writes nothing to the report, so only the call log shows when it ran.
        c.sockets_init = [this] { calls.push_back("sockets_init"); };
        c.fonts = line("fonts");
        // The folder returned here reappears in front of the "|" in host.opened.
        c.windows_dir = [this] {
            calls.push_back("windows_dir");
            return Text(u"C:\\WINDOWS");
        };
        return c;
    }
};

// The blanks at both ends belong to the line and are compared along with the rest.
const Text kOrg = u" ______________________ Сведения об организации______________________ ";
const Text kDrives = u" _______________________ Сведения о дисках_______________________ ";
const Text kSystem = u" _______________________ Сведения о системе_______________________ ";
const Text kScan = u" _______________________ IP адреса сети_______________________ ";
const Text kFonts = u" _______________________ Доступные шрифты_______________________ ";
const Text kRule = u" ================================================================= ";

// Puts CR LF after each line, the last one included, so the result can be compared with a whole
// file or with its start.
Text lines(std::initializer_list<Text> ls) {
    Text out;
    for (const auto& l : ls) out += l + u"\r\n";
    return out;
}

// Defaults: the dialog answers /out, no box is ticked, the fields are empty and the computer name
// is PC-7.
struct Scene {
    FakeHost host;
    FakeView view;
    Probe probe;
    Scene() {
        view.browse_answer = u"/out";
        host.environment[u"COMPUTERNAME"] = u"PC-7";
    }
    RunOutcome run() { return run_report(view, host, probe.collectors()); }
    // Looks only in the default folder; a test that picks another one has to read host.files
    // itself.
    Text report() { return host.files[u"/out/Informations.txt"]; }
};

// Sizes count UTF-16 units, one for each Cyrillic letter or underscore here. This pins the
// constants themselves, which the other tests rely on.
TEST(ReportRun, HeaderLengthsAreAsLaidOut) {
    EXPECT_EQ(kOrg.size(), 70u);
    EXPECT_EQ(kDrives.size(), 66u);
    EXPECT_EQ(kSystem.size(), 67u);
    EXPECT_EQ(kScan.size(), 63u);
    EXPECT_EQ(kFonts.size(), 65u);
    EXPECT_EQ(kRule.size(), 67u);
}

TEST(ReportRun, WholeReportInOrderWithBothSectionsAndEveryOption) {
    Scene s;
    s.view.texts = {{Control::Текст1, u"ООО «Ромашка»"},
                    {Control::ИНН, u"7701"},
                    {Control::КПП, u"7702"},
                    {Control::Тел, u" 8-800 "},
                    {Control::ADRR, u"Москва"}};
    for (auto c : {Control::Проверка1, Control::Проверка2, Control::Проверка3, Control::To_Rotin})
        s.view.tick(c);
    const RunOutcome out = s.run();
    EXPECT_TRUE(out.completed);
    EXPECT_TRUE(out.all_written);
    // Field values are written untrimmed: the label " ТЕЛ: " followed by " 8-800 " gives two
    // blanks after the colon and one at the end of the line.
    EXPECT_EQ(s.report(), lines({kOrg,
                                 u" Наименование ООО «Ромашка»",
                                 u" ИНН: 7701",
                                 u" КПП: 7702",
                                 u" ТЕЛ:  8-800 ",
                                 u" Адрес: Москва",
                                 kDrives,
                                 u"<disks>",
                                 kSystem,
                                 u"PC-7",
                                 u"<separators>",
                                 u"<locale>",
                                 u"<ekran>",
                                 u"<sys_info>",
                                 u" Локальный IP адрес:________10.1.2.3",
                                 kScan,
                                 u"<scan>",
                                 kFonts,
                                 u"<fonts>",
                                 kRule}));
    // sockets_init and windows_dir leave no line, so their places are checked here: the first
    // between scan and fonts, the second after everything else.
    EXPECT_EQ(s.probe.calls, (std::vector<std::string>{"disks", "separators", "locale", "ekran",
                                                       "sys_info", "local_ip", "scan",
                                                       "sockets_init", "fonts", "windows_dir"}));
    // Notepad first, then the existence message.
    EXPECT_EQ(s.host.opened, std::vector<Text>{u"C:\\WINDOWS|/out/Informations.txt"});
    EXPECT_EQ(s.view.messages, std::vector<Text>{u"Создан файл /out/Informations.txt"});
    // The folder dialog opens at the program folder, which is /opt/kadmar in the fake host.
    EXPECT_EQ(s.view.browse_starts, std::vector<Text>{u"/opt/kadmar"});
}

TEST(ReportRun, OptionalPartsFollowTheirBoxes) {
    struct Case {
        const char* name;
        std::vector<Control> ticked;
        std::vector<Text> tail;  // what follows the local-address line
    } cases[] = {
        {"none", {}, {kRule}},
        {"fonts only", {Control::Проверка3}, {kFonts, u"<fonts>", kRule}},
        {"scan only", {Control::Проверка2}, {kScan, u"<scan>", kRule}},
        {"tell only", {Control::Проверка1}, {kRule}},
    };
    // A fresh Scene for each case keeps files and messages of one case out of the next.
    for (const auto& c : cases) {
        Scene s;
        for (auto b : c.ticked) s.view.tick(b);
        s.run();
        Text tail;
        for (const auto& l : c.tail) tail += l + u"\r\n";
        const Text ip = u" Локальный IP адрес:________10.1.2.3\r\n";
        // The address line is part of the expected ending, so an unwanted section after it fails
        // too: "scan only" must end with the address, kScan, <scan> and kRule.
        EXPECT_TRUE(s.report().ends_with(ip + tail)) << c.name;
        EXPECT_TRUE(s.host.opened.empty()) << c.name;
        // Проверка1 adds no line to the report; its effect is the single message at the end.
        const bool tell = c.ticked == std::vector<Control>{Control::Проверка1};
        EXPECT_EQ(s.view.messages.size(), tell ? 1u : 0u) << c.name;
    }
}

// A field is joined to its label, so an empty one still makes a line. The computer name has no
// label: without the variable nothing remains to write, and <separators> directly follows the
// system header.
TEST(ReportRun, EmptyFieldsKeepTheirLabelsAndMissingComputerNameIsLeftOut) {
    Scene s;
    s.host.environment.clear();
    s.run();
    EXPECT_TRUE(s.report().starts_with(
        lines({kOrg, u" Наименование ", u" ИНН: ", u" КПП: ", u" ТЕЛ: ", u" Адрес: ", kDrives,
               u"<disks>", kSystem, u"<separators>"})));
}

TEST(ReportRun, ComputerNameIsLookedUpWithoutRegardToCase) {
    Scene s;
    // Replaces the whole environment, so the PC-7 entry cannot answer the lookup.
    s.host.environment = {{u"ComputerName", u"Mixed"}};
    s.run();
    EXPECT_NE(s.report().find(kSystem + u"\r\nMixed\r\n"), Text::npos);
}

TEST(ReportRun, EmptyLocalAddressStillWritesTheLabel) {
    Scene s;
    Collectors c = s.probe.collectors();
    // Only this collector is replaced; the others still write, which lets the check pin the lines
    // on both sides of the bare label.
    c.local_ip = [] { return Text(); };
    run_report(s.view, s.host, c);
    EXPECT_NE(s.report().find(u"<sys_info>\r\n Локальный IP адрес:________\r\n" + kRule),
              Text::npos);
}

// Unset collectors have to be skipped, while the headers and labels that the run writes itself
// still appear.
TEST(ReportRun, MissingCollectorsWriteNothingInTheirPlace) {
    FakeHost host;
    FakeView view;
    view.browse_answer = u"/out";
    for (auto c : {Control::Проверка2, Control::Проверка3, Control::To_Rotin}) view.tick(c);
    run_report(view, host, Collectors{});
    EXPECT_EQ(host.files[u"/out/Informations.txt"],
              lines({kOrg, u" Наименование ", u" ИНН: ", u" КПП: ", u" ТЕЛ: ", u" Адрес: ", kDrives,
                     kSystem, u" Локальный IP адрес:________", kScan, kFonts, kRule}));
    // Without windows_dir the part before the "|" is empty, yet the report is still opened.
    EXPECT_EQ(host.opened, std::vector<Text>{u"|/out/Informations.txt"});
}

// A false from sys_info stops the run there: no address line, no closing rule, and neither the
// opening nor the message, although both boxes are ticked. Lines already appended stay in the
// file.
TEST(ReportRun, FailedVersionQueryEndsTheRunKeepingWhatWasWritten) {
    Scene s;
    s.probe.version_ok = false;
    s.view.tick(Control::Проверка1);
    s.view.tick(Control::To_Rotin);
    const RunOutcome out = s.run();
    EXPECT_FALSE(out.completed);
    EXPECT_TRUE(s.report().ends_with(u"<ekran>\r\n<sys_info>\r\n"));
    EXPECT_TRUE(s.host.opened.empty());
    EXPECT_TRUE(s.view.messages.empty());
}

TEST(ReportRun, CancelledDialogWritesIntoTheProgramFolder) {
    Scene s;
    // No answer at all means the dialog was cancelled. It differs from an empty answer, which
    // gives a bare file name without a folder.
    s.view.browse_answer.reset();
    const RunOutcome out = s.run();
    EXPECT_EQ(out.report_path, u"/opt/kadmar/Informations.txt");
    EXPECT_EQ(s.host.files.count(u"/opt/kadmar/Informations.txt"), 1u);
}

TEST(ReportRun, ItemWithoutPathWritesIntoTheCurrentDirectory) {
    Scene s;
    s.view.browse_answer = u"";
    EXPECT_EQ(s.run().report_path, u"Informations.txt");
}

// The fake host refuses writes under /readonly. A failed line does not stop the run, so completed
// is true while all_written is false.
TEST(ReportRun, UnwritableFolderGivesOneMessagePerLineThenNoFile) {
    Scene s;
    s.view.browse_answer = u"/readonly/x";
    s.view.tick(Control::Проверка1);
    const RunOutcome out = s.run();
    EXPECT_TRUE(out.completed);
    EXPECT_FALSE(out.all_written);
    // Stops the test before front() and back() could touch an empty list; two entries also make
    // them different messages.
    ASSERT_GE(s.view.messages.size(), 2u);
    EXPECT_EQ(s.view.messages.front(), u"Запись в файл : /readonly/x/Informations.txt  не удачно");
    EXPECT_EQ(s.view.messages.back(), u"Файл создать не удалось");
    // 16 lines: the organization block (6), the drive header and its line, the system header,
    // the computer name, four probe lines, the local address and the closing rule.
    EXPECT_EQ(s.view.messages.size(), 16u + 1u);
}

// The closing message depends on whether the file exists after the run, not on whether this run's
// writes succeeded. The file is put into the fake directly because a write to that folder would
// fail.
TEST(ReportRun, ExistingFileCountsAsCreatedEvenWhenThisRunWroteNothing) {
    FakeHost host;
    FakeView view;
    view.browse_answer = u"/readonly/old";
    host.files[u"/readonly/old/Informations.txt"] = u"earlier\r\n";
    view.tick(Control::Проверка1);
    run_report(view, host, Collectors{});
    EXPECT_EQ(view.messages.back(), u"Создан файл /readonly/old/Informations.txt");
}

}  // namespace
}  // namespace kadmar
