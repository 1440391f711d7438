/*
 * Runs the whole report routine against a fake window, a fake host and made-up fact readers, and
 * checks the bytes left in the file, the messages shown and the order in which things were read. A
 * Scene ties the three fakes together with working defaults; a test changes some of them before
 * the run and then looks at the report, the messages and the recorded calls. The readers keep a
 * pointer to their Probe, so the Probe must outlive the run. Expected text is built by small
 * helpers that join lines with CRLF, partly from literals and partly from the program's own line
 * builders.
 */
#include "report/run.h"

#include <gtest/gtest.h>

#include "folder/choice.h"
#include "report/drive_lines.h"
#include "report/regional_lines.h"
#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/support/sample_facts.h"

namespace kadmar {
namespace {

using test::FakeHost;
using test::FakeView;

// A made-up machine whose readers log their calls, so the order of reading is visible.
struct Probe {
    // Readers add their name as they are called, in one list, so the order of the entries is the
    // order of the run. The LoggingView-style test further down also writes its messages here,
    // which puts reads and messages on one timeline.
    std::vector<std::string> calls;
    // Looked at when the version reader runs, not when sources() is called, so a test may clear it
    // at any moment before that read. Cleared, the reader is still logged but gives nothing.
    bool version_ok = true;
    bool address_ok = true;
    test::FakeEcho echo;

    // Builds the readers around this object: the lambdas hold copies of log and the pointer to the
    // Probe, so they see later changes to drive, regional and memory. Copying the Probe does not
    // redirect readers already made; they go on using the first one.
    ReportSources sources() {
        auto log = [this](const char* name) { calls.push_back(name); };
        ReportSources s;
        s.choose_folder = FUN_Browse_Folder;
        s.drives = [=, this] {
            log("drives");
            return std::vector<DriveFacts>{drive};
        };
        s.regional = [=, this] {
            log("regional");
            return regional;
        };
        s.computer_name = [=, this] {
            log("computer_name");
            return std::optional<Text>(u"PC-7");
        };
        s.windows_dir = [=, this] {
            log("windows_dir");
            return std::optional<Text>(u"C:\\WINDOWS");
        };
        s.screen = [=, this] {
            log("screen");
            return std::optional<ScreenFacts>(kScreen);
        };
        s.sys_info = {[=, this] {
                          log("version");
                          return version_ok ? std::optional<VersionFacts>(kVersion) : std::nullopt;
                      },
                      [=, this] {
                          log("processor");
                          return kProcessor;
                      },
                      [=, this] {
                          log("memory");
                          return memory;
                      }};
        s.sockets = {[=, this] {
                         log("startup");
                         return SocketsStartup{true, 0x0202, 100};
                     },
                     [] { return true; },
                     [] {
                         return HostName{std::string("pc-7"), 0};
                     },
                     [=, this](const std::string&) -> std::optional<HostAddresses> {
                         // Logged before the check, so a lookup that fails still shows in the call
                         // list. The two socket readers beside it that give the host name and the
                         // last address are not logged, and a comparison of the whole list must
                         // leave them out.
                         log("lookup");
                         if (!address_ok) return std::nullopt;
                         return HostAddresses{{10, 1, 2, 3}};
                     },
                     [] { return std::optional<Ipv4>(); }};
        s.echo = [=, this] {
            // Marks the moment the echo object is made, not each address asked, so a scan of
            // several addresses adds a single entry here.
            log("echo");
            return std::make_unique<test::EchoRef>(echo);
        };
        s.printer_fonts = [=, this] {
            log("printer_fonts");
            return std::vector<Text>{u"Arial"};
        };
        return s;
    }

    // The constants are what the expected lines are built from; the plain members beside them
    // start as copies and are what the readers hand out. A test that changes a member must
    // therefore write its own expectation, because drive_lines() and system_lines() keep to the
    // constants.
    static inline const DriveFacts kDrive{u"C:\\", kDriveFixed, u"NTFS", 4096, {}, u"SYS", 7};
    DriveFacts drive = kDrive;
    RegionalFacts regional = test::russian_regional();
    static constexpr ScreenFacts kScreen{800, 600};
    static inline const VersionFacts kVersion{u"Windows NT ", 6, 1, 7601};
    static inline const ProcessorFacts kProcessor{u"CPU", 586};
    // Figures in bytes, while the report shows K: 1 << 30 comes out as 1,048,576K.
    static constexpr MemoryFacts kMemory{1 << 30, 1 << 29, 1 << 30, 1 << 29};
    MemoryFacts memory = kMemory;
};

// The headers and the closing rule are spelled out here instead of being taken from the program,
// so a change of a single underscore in the report fails the tests.
const Text kOrg = u" ______________________ Сведения об организации______________________ ";
const Text kDrives = u" _______________________ Сведения о дисках_______________________ ";
const Text kSystem = u" _______________________ Сведения о системе_______________________ ";
const Text kScan = u" _______________________ IP адреса сети_______________________ ";
const Text kFonts = u" _______________________ Доступные шрифты_______________________ ";
const Text kRule = u" ================================================================= ";

// Each line gets its CRLF, the last one too, so blocks can be joined with + and compared with the
// start, the end or the whole of a report.
Text lines(std::initializer_list<Text> ls) {
    Text out;
    for (const auto& l : ls) out += l + u"\r\n";
    return out;
}

// Takes the fixed-size arrays of line builders. A braced list of texts cannot deduce N and goes to
// the overload above, so both kinds of call can share the name.
template <std::size_t N>
Text lines(const std::array<Text, N>& ls) {
    Text out;
    for (const auto& l : ls) out += l + u"\r\n";
    return out;
}

// What the probe's facts make of the system block, from the separators to the memory lines.
Text system_lines() {
    // Uses the same builders as the program, so a comparison with this block proves which lines
    // are there and in what order, not that the wording of each is right.
    const RegionalFacts r = test::russian_regional();
    return lines(separator_lines(r)) + lines(locale_lines(u"PC-7", u"C:\\WINDOWS", r)) +
           lines({screen_line(Probe::kScreen), version_line(Probe::kVersion),
                  processor_line(Probe::kProcessor)}) +
           lines(memory_lines(Probe::kMemory, r.group_separator));
}

Text drive_lines() {
    const RegionalFacts r = test::russian_regional();
    return lines({drive_line(Probe::kDrive, r.group_separator, r.grouping)});
}

struct Scene {
    FakeHost host;
    FakeView view;
    Probe probe;
    Scene() {
        view.browse_answer = u"/out";
        // The name appears twice in a report by two ways: this variable gives the bare line right
        // under the system header, while the probe's computer_name feeds the locale lines.
        // Clearing the environment removes the first and leaves the second.
        host.environment[u"COMPUTERNAME"] = u"PC-7";
        probe.echo.answering = {u"10.1.2.1"};
    }
    RunOutcome run() { return run_report(view, host, probe.sources()); }
    Text report() { return host.files[u"/out/Informations.txt"]; }
};

// Both optional sections are ticked, since their headers would otherwise be missing from the
// report. Lengths are counted in UTF-16 units, one for each Cyrillic letter, not in the bytes of
// the file.
TEST(ReportRun, HeaderLinesHaveTheirLaidOutLengths) {
    Scene s;
    for (auto c : {Control::Проверка2, Control::Проверка3}) s.view.tick(c);
    s.run();
    // Header and rule lines, as the file has them, by the text inside each.
    const std::pair<const char16_t*, std::size_t> headers[] = {
        {u"Сведения об организации", 70}, {u"Сведения о дисках", 66}, {u"Сведения о системе", 67},
        {u"IP адреса сети", 63},          {u"Доступные шрифты", 65},  {u"=====", 67},
    };
    const Text report = s.report();
    for (const auto& [inside, length] : headers) {
        const auto at = report.find(inside);
        ASSERT_NE(at, Text::npos) << test::utf8(inside);
        // Finds the line around the match: back to the previous CRLF and two units past it, then
        // on to the next CRLF. The first header has no CRLF before it, so its start is 0; for it
        // the closing CRLF is found at 70, which is the length.
        const auto begin = report.rfind(u"\r\n", at);
        const auto start = begin == Text::npos ? 0 : begin + 2;
        EXPECT_EQ(report.find(u"\r\n", at) - start, length) << test::utf8(inside);
    }
}

// Every box is ticked, so opening the file and the closing message are covered too; the second
// windows_dir in the call list comes after the fonts, with the opening of the file. The blanks
// typed around the telephone number must survive, which gives two spaces after its label and one
// at the end of the line.
TEST(ReportRun, WholeReportInOrderWithBothSectionsAndEveryOption) {
    Scene s;
    s.view.texts = {
        {Control::Текст1, u"ООО «Ромашка»"}, {Control::ИНН, u"7701"},    {Control::КПП, u"7702"},
        {Control::Тел, u" 8-800 "},          {Control::ADRR, u"Москва"}, {Control::IP_END, u"2"}};
    for (auto c : {Control::Проверка1, Control::Проверка2, Control::Проверка3, Control::To_Rotin})
        s.view.tick(c);
    const RunOutcome out = s.run();
    EXPECT_TRUE(out.completed);
    EXPECT_TRUE(out.all_written);
    EXPECT_EQ(s.report(), lines({kOrg, u" Наименование ООО «Ромашка»", u" ИНН: 7701", u" КПП: 7702",
                                 u" ТЕЛ:  8-800 ", u" Адрес: Москва", kDrives}) +
                              drive_lines() + lines({kSystem, u"PC-7"}) + system_lines() +
                              lines({u" Локальный IP адрес:________10.1.2.3", kScan,
                                     u" IP -  10.1.2.1", kFonts, u" -  Arial", kRule}));
    // Each fact is read where its line is due; the regional settings once, before the drives;
    // the host name's lookup once, for the address line and the scan.
    EXPECT_EQ(s.probe.calls, (std::vector<std::string>{
                                 "regional", "drives", "computer_name", "windows_dir", "screen",
                                 "version", "processor", "memory", "startup", "lookup", "echo",
                                 "startup", "startup", "printer_fonts", "windows_dir"}));
    // Notepad first, then the existence message.
    EXPECT_EQ(s.host.opened, std::vector<Text>{u"C:\\WINDOWS|/out/Informations.txt"});
    EXPECT_EQ(s.view.messages, std::vector<Text>{u"Создан файл /out/Informations.txt"});
    EXPECT_EQ(s.view.browse_starts, std::vector<Text>{u"/opt/kadmar"});
}

// The regional settings reach the drive line whole; the memory lines keep groups of three.
TEST(ReportRun, DriveFiguresTakeTheLocalesGroupingMemoryFiguresThrees) {
    Scene s;
    s.probe.regional.group_separator = u",";
    // Group sizes count from the right and the last one before the 0 repeats: 76764848 splits into
    // 848, then 64, then 67, then the remaining 7, giving 7,67,64,848. Memory takes the separator
    // from the same settings but not the sizes, giving 76,764,848.
    s.probe.regional.grouping = {3, 2, 0};
    // The factor turns the wanted Kb figure into bytes. The ULL matters: the product,
    // 78,607,204,352, does not fit in 32 bits.
    s.probe.drive.free_bytes = 76764848ULL * 1024;
    s.probe.memory.total_physical = 76764848ULL * 1024;
    s.run();
    const Text report = s.report();
    EXPECT_NE(report.find(u"Своб.: 7,67,64,848 Кб."), Text::npos);
    EXPECT_NE(report.find(u" Полная Физическая Память: ____76,764,848K\r\n"), Text::npos);
}

TEST(ReportRun, OptionalPartsFollowTheirBoxes) {
    struct Case {
        const char* name;
        std::vector<Control> ticked;
        std::vector<Text> tail;  // what follows the local-address line
    } cases[] = {
        {"none", {}, {kRule}},
        {"fonts only", {Control::Проверка3}, {kFonts, u" -  Arial", kRule}},
        {"scan only", {Control::Проверка2}, {kScan, u" IP -  10.1.2.1", kRule}},
        {"tell only", {Control::Проверка1}, {kRule}},
    };
    for (const auto& c : cases) {
        Scene s;
        for (auto b : c.ticked) s.view.tick(b);
        s.run();
        Text tail;
        for (const auto& l : c.tail) tail += l + u"\r\n";
        const Text ip = u" Локальный IP адрес:________10.1.2.3\r\n";
        // Matching the address line together with the tail leaves no room for an unticked section
        // between them: with no box ticked, the rule must follow the address directly.
        EXPECT_TRUE(s.report().ends_with(ip + tail)) << c.name;
        EXPECT_TRUE(s.host.opened.empty()) << c.name;
        const bool tell = c.ticked == std::vector<Control>{Control::Проверка1};
        EXPECT_EQ(s.view.messages.size(), tell ? 1u : 0u) << c.name;
    }
}

TEST(ReportRun, EmptyFieldsKeepTheirLabelsAndMissingComputerNameIsLeftOut) {
    Scene s;
    s.host.environment.clear();
    s.run();
    // The labels keep the space after them even with nothing to follow. With no name in the
    // environment, the system block starts right under its header, with no empty line in between.
    EXPECT_TRUE(s.report().starts_with(
        lines({kOrg, u" Наименование ", u" ИНН: ", u" КПП: ", u" ТЕЛ: ", u" Адрес: ", kDrives}) +
        drive_lines() + lines({kSystem}) + system_lines()));
}

TEST(ReportRun, ComputerNameIsLookedUpWithoutRegardToCase) {
    Scene s;
    // The value differs from the probe's PC-7, so finding it under the header shows that this line
    // comes from the environment, and that its own letter case is kept.
    s.host.environment = {{u"ComputerName", u"Mixed"}};
    s.run();
    EXPECT_NE(s.report().find(kSystem + u"\r\nMixed\r\n"), Text::npos);
}

// A failed lookup costs one message and an empty value, but does not end the run: the closing rule
// is still written after the label.
TEST(ReportRun, EmptyLocalAddressStillWritesTheLabel) {
    Scene s;
    s.probe.address_ok = false;
    s.run();
    EXPECT_TRUE(
        s.report().ends_with(system_lines() + lines({u" Локальный IP адрес:________", kRule})));
    EXPECT_EQ(s.view.messages,
              std::vector<Text>{
                  u"Windows Sockets are not responding. Unable to successfully get Host Name."});
}

// Unlike a failed address, a failed version query stops the run. The report ends at the screen
// line, without a rule, and the processor and memory are not read; the two ticked boxes have no
// effect, so the error is the sole message.
TEST(ReportRun, FailedVersionQueryEndsTheRunKeepingWhatWasWritten) {
    Scene s;
    s.probe.version_ok = false;
    s.view.tick(Control::Проверка1);
    s.view.tick(Control::To_Rotin);
    const RunOutcome out = s.run();
    EXPECT_FALSE(out.completed);
    EXPECT_TRUE(s.report().ends_with(lines({screen_line(Probe::kScreen)})));
    EXPECT_EQ(s.probe.calls.back(), "version");
    EXPECT_TRUE(s.host.opened.empty());
    EXPECT_EQ(s.view.messages, std::vector<Text>{kVersionError});
}

TEST(ReportRun, CancelledDialogWritesIntoTheProgramFolder) {
    Scene s;
    // An empty optional stands for a cancelled dialog, while the next test gives an empty text for
    // a chosen item without a path. The two must stay distinct, as they lead to different folders.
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

TEST(ReportRun, UnwritableFolderGivesOneMessagePerLineThenNoFile) {
    Scene s;
    s.view.browse_answer = u"/readonly/x";
    s.view.tick(Control::Проверка1);
    const RunOutcome out = s.run();
    // Losing lines is not the same as breaking off: the run goes through to its end, and
    // all_written alone tells that the file did not take them.
    EXPECT_TRUE(out.completed);
    EXPECT_FALSE(out.all_written);
    ASSERT_GE(s.view.messages.size(), 2u);
    EXPECT_EQ(s.view.messages.front(), u"Запись в файл : /readonly/x/Informations.txt  не удачно");
    EXPECT_EQ(s.view.messages.back(), u"Файл создать не удалось");
    // As many failure messages as a writable folder gets lines.
    Scene writable;
    writable.run();
    // Kept in a variable because report() returns by value: begin() and end() taken from two
    // separate calls would belong to different strings.
    const Text written = writable.report();
    const auto line_count =
        static_cast<std::size_t>(std::count(written.begin(), written.end(), u'\n'));
    // The extra one is the closing message that the file could not be created, shown because its
    // box is ticked.
    EXPECT_EQ(s.view.messages.size(), line_count + 1);
}

// Where the file cannot be written (checked at the start), each line's message comes as the
// line is reached: the first before the first fact is read, some between the scan and the fonts;
// nothing is written. A failure only the final write meets (a full disk) shows its messages at
// the end. Either way one message per line, and the existence message last.
TEST(ReportRun, LinesLostToAFileThatCannotBeWrittenShowAsTheyComeInOrder) {
    // Replaces the append alone, so the check at the start finds nothing wrong and the failure
    // first shows when the gathered lines are written.
    struct FullDisk : FakeHost {
        Written append(const Text&, std::string_view) override {
            return {false, u"No space left on device"};
        }
    };
    struct Logging : FakeView {
        // Holds a reference to the probe's own list, so messages fall between the names of the
        // facts read before and after them. A message about a failed line is entered as "box", any
        // other as "tell".
        explicit Logging(std::vector<std::string>& calls) : calls(calls) {}
        void message(const Text& t) override {
            FakeView::message(t);
            calls.push_back(t.starts_with(u"Запись в файл") ? "box" : "tell");
        }
        std::vector<std::string>& calls;
    };
    const struct Case {
        const char* what;
        const char16_t* folder;
        bool existing, full_disk;
        bool boxes_as_lines_come, boxes_at_end;
        const char16_t* reason;
    } cases[] = {
        {"a folder that cannot be written", u"/readonly/x", false, false, true, false,
         u"Permission denied"},
        {"a file that cannot be written", u"/readonly/x", true, false, true, false,
         u"Permission denied"},
        {"a full disk at the final write", u"/out", false, true, false, true,
         u"No space left on device"},
        {"a file that takes the lines", u"/out", true, false, false, false, nullptr},
    };
    Scene writable;
    for (const Control box : {kScanBox, kFontsBox}) writable.view.tick(box);
    writable.run();
    const Text written = writable.report();
    const auto line_count = std::count(written.begin(), written.end(), u'\n');
    for (const auto& c : cases) {
        Probe probe;
        probe.echo.answering = {u"10.1.2.1"};
        FullDisk full;
        FakeHost plain;
        // Binds to one of the two objects without copying, so the full disk keeps its overridden
        // append when the run calls it through the base type.
        FakeHost& host = c.full_disk ? full : plain;
        host.environment[u"COMPUTERNAME"] = u"PC-7";
        const Text path = Text(c.folder) + u"/Informations.txt";
        if (c.existing) host.files[path] = u"earlier\r\n";
        Logging view(probe.calls);
        view.browse_answer = c.folder;
        view.tick(kScanBox);
        view.tick(kFontsBox);
        view.tick(kTellBox);
        const RunOutcome out = run_report(view, host, probe.sources());
        const auto& calls = probe.calls;
        // Gives the place of the first entry of that name, and boxes_between counts failure
        // messages from one place up to, but not including, another. The names must be passed in
        // the order in which they are logged.
        const auto at = [&](const char* name) {
            return std::find(calls.begin(), calls.end(), name) - calls.begin();
        };
        const auto boxes_between = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
            return std::count(calls.begin() + from, calls.begin() + to, "box");
        };
        const auto end = static_cast<std::ptrdiff_t>(calls.size());
        EXPECT_EQ(boxes_between(0, at("regional")) > 0, c.boxes_as_lines_come) << c.what;
        EXPECT_EQ(boxes_between(at("echo"), at("printer_fonts")) > 0, c.boxes_as_lines_come)
            << c.what;
        // This stretch also covers the final write, so lines refused early and lines lost to the
        // full disk both leave messages here; the total below tells that no line was reported
        // twice.
        EXPECT_EQ(boxes_between(at("printer_fonts"), end) > 0,
                  c.boxes_as_lines_come || c.boxes_at_end)
            << c.what;
        const bool lost = c.boxes_as_lines_come || c.boxes_at_end;
        EXPECT_EQ(boxes_between(0, end), lost ? line_count : 0) << c.what;
        EXPECT_EQ(out.failed_lines, lost ? line_count : 0) << c.what;
        EXPECT_EQ(calls.back(), "tell") << c.what;
        // The last case has a null reason, from which no Text may be built. Where there is a
        // reason it is listed once, however many lines were lost to it.
        if (c.reason) {
            EXPECT_EQ(out.failure_reasons, std::vector<Text>{c.reason}) << c.what;
        }
        EXPECT_EQ(host.files.count(path), c.existing ? 1u : 0u) << c.what;
        // The old content must be untouched when lines were lost. In the case where the file takes
        // them it has grown, so it is not compared.
        if (c.existing && lost) {
            EXPECT_EQ(host.files[path], u"earlier\r\n") << c.what;
        }
    }
}

// The closing message goes by whether the file exists after the run, not by whether this run wrote
// to it. The same refusal without an earlier file ends with the message that it could not be
// created.
TEST(ReportRun, ExistingFileCountsAsCreatedEvenWhenThisRunWroteNothing) {
    FakeHost host;
    FakeView view;
    view.browse_answer = u"/readonly/old";
    host.files[u"/readonly/old/Informations.txt"] = u"earlier\r\n";
    view.tick(Control::Проверка1);
    Probe probe;
    run_report(view, host, probe.sources());
    EXPECT_EQ(view.messages.back(), u"Создан файл /readonly/old/Informations.txt");
}

// Texts read from the machine with CR, LF or another control character in them never start a
// line of their own; the fields typed into the window go as typed, and the drive line keeps
// its own TABs.
TEST(ReportRun, AFactNeverForgesALine) {
    Scene s;
    s.view.texts[Control::Текст1] = u"typed\r\nas typed";
    s.host.environment[u"COMPUTERNAME"] = u"PC\r\n ИНН: 666";
    // A copy of the readers, some of which are replaced below; the rest still answer from the
    // scene's probe. That is why run_report is called directly, as s.run() would make a fresh set.
    ReportSources sources = s.probe.sources();
    sources.drives = [] {
        DriveFacts d = Probe::kDrive;
        d.volume_name = u"label\r\n ИНН: 666";
        d.letter = u"/mnt/a\nb";
        return std::vector<DriveFacts>{d};
    };
    sources.sys_info.processor = [] { return ProcessorFacts{u"CPU\n ИНН: 666", 586}; };
    sources.printer_fonts = [] { return std::vector<Text>{u"Arial\r"}; };
    sources.regional = [] {
        RegionalFacts r = test::russian_regional();
        r.currency = u"\x1b[31m";
        return r;
    };
    s.view.tick(Control::Проверка3);
    run_report(s.view, s.host, sources);
    const Text report = s.report();
    EXPECT_NE(report.find(u"\r\n Наименование typed\r\nas typed\r\n"), Text::npos);
    // Each control character becomes one question mark, so CR LF turns into two and the text keeps
    // its length. The expected line is then built from the cleaned texts; the changed currency
    // plays no part in it.
    DriveFacts cleaned = Probe::kDrive;
    cleaned.volume_name = u"label?? ИНН: 666";
    cleaned.letter = u"/mnt/a?b";
    EXPECT_NE(report.find(u"\r\n" +
                          drive_line(cleaned, test::russian_regional().group_separator,
                                     test::russian_regional().grouping) +
                          u"\r\n"),
              Text::npos);
    EXPECT_NE(report.find(u"\r\nPC?? ИНН: 666\r\n"), Text::npos);
    EXPECT_NE(report.find(u" : CPU? ИНН: 666\r\n"), Text::npos);
    EXPECT_NE(report.find(u"\r\n -  Arial?\r\n"), Text::npos);
    EXPECT_NE(report.find(u"____?[31m\r\n"), Text::npos);
    // Every line but the typed one's two halves: no line begins with a forged label.
    std::size_t forged = 0;
    // Looks for the label right after a CRLF, so the same letters in the middle of a line do not
    // count. The step past each hit keeps the loop from finding it again.
    for (std::size_t at = 0; (at = report.find(u"\r\n ИНН: ", at)) != Text::npos; ++at) ++forged;
    EXPECT_EQ(forged, 1u);  // the run's own, empty ИНН line
    // Catches what the search above cannot: the processor's text carries a bare LF, which would
    // start a line without a CR before it and leave the two counts unequal.
    EXPECT_EQ(std::count(report.begin(), report.end(), u'\n'),
              std::count(report.begin(), report.end(), u'\r'));
}

// The run gathers first and holds the report only for its one append; Notepad and the
// existence message come after it has let go.
TEST(ReportRun, HoldsTheLockOnlyForOneAppendOfTheWholeRun) {
    Scene s;
    s.view.tick(Control::To_Rotin);
    ReportSources sources = s.probe.sources();
    sources.lock_wait = std::chrono::seconds(3);
    run_report(s.view, s.host, sources);
    EXPECT_EQ(s.host.events, (std::vector<Text>{u"lock", u"write", u"unlock", u"open"}));
    const Text report = s.report();
    // One entry in the list means one append, and its value, the number of line ends in the
    // report, means that this append carried all the lines.
    EXPECT_EQ(s.host.appends, std::vector<std::size_t>{static_cast<std::size_t>(
                                  std::count(report.begin(), report.end(), u'\n'))});
    EXPECT_EQ(s.host.lock_waits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
}

TEST(ReportRun, FailedLinesAreCountedWithTheirReason) {
    Scene s;
    s.view.browse_answer = u"/readonly/x";
    const RunOutcome out = s.run();
    Scene writable;
    writable.run();
    const Text written = writable.report();
    // Counts against a run that could write, since the refused one leaves no file to count. The
    // reason stands in the list once, although every line failed with it.
    EXPECT_EQ(out.failed_lines, std::count(written.begin(), written.end(), u'\n'));
    EXPECT_EQ(out.failure_reasons, std::vector<Text>{u"Permission denied"});
}

}  // namespace
}  // namespace kadmar
