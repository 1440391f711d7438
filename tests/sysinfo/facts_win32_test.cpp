// Windows facts: the drive walk with queries that hang, then the readers against what the system
// reports by another route (environment, cmd's ver, reg query, display settings, /proc/meminfo
// through Wine's Z: drive), and the user's locale as Russian or American English.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <winspool.h>
// clang-format on

#include <algorithm>
#include <fstream>
#include <sstream>

#include "report/regional_lines.h"
#include "sysinfo/drives.h"
#include "sysinfo/drives_win32.h"
#include "sysinfo/identity.h"
#include "sysinfo/memory.h"
#include "sysinfo/os_version.h"
#include "sysinfo/printer_fonts.h"
#include "sysinfo/processor.h"
#include "sysinfo/regional.h"
#include "sysinfo/screen.h"
#include "tests/support/fakes.h"
#include "tests/support/gate.h"

namespace kadmar {
namespace {

using test::utf8;

// Checks the readers of drives, identity, version, processor, screen, memory, printer fonts and
// regional settings by asking the system the same question a second way and comparing the answers.
// The drive helpers are also tested alone, with made-up input and a query that blocks on a gate.
// Two helpers serve the comparisons: one captures what a command prints, the other adds a printer
// and makes it the default for as long as it lives. Checks that need a known system run only when
// ntdll exports wine_get_version; elsewhere they return early or skip.
bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Widens or narrows nothing on Windows, where wchar_t and char16_t are both 16 bits: the units are
// copied one for one, surrogate pairs included.
Text text(const std::wstring& s) {
    return Text(s.begin(), s.end());
}

// What a fixed command line (no user input in it) prints, bounded in time.
std::string output_of(std::wstring command) {
    // The TRUE makes both pipe ends inheritable, which the child needs for its output; the read
    // end is taken back out just below, so that only the write end passes to the child.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return {};
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = write_end;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::string out;
    // CreateProcessW may write into the command line it is given, so it gets the buffer of a
    // string this function owns, never a literal.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &si, &pi)) {
        // The parent's copy of the write end must go before the reading starts. ReadFile reports
        // the end of the pipe only when the last write handle is closed, so with this one open the
        // loop below would wait for ever after the child had exited.
        CloseHandle(write_end);
        write_end = nullptr;
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
        if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Still set only when the process could not be started; the result is then an empty string,
    // which callers meet as a failed parse or search.
    if (write_end) CloseHandle(write_end);
    CloseHandle(read_end);
    return out;
}

// Two pure helpers, tested without touching a real drive: the mapping from GetDriveTypeW's values
// to report codes, in which an unknown type and a missing root share code 0, and the splitting of
// a NUL-separated list of roots.
TEST(Win32Drives, TypeCodesAndRoots) {
    struct Case {
        UINT win32;
        int code;
    } const types[] = {
        {DRIVE_UNKNOWN, 0}, {DRIVE_NO_ROOT_DIR, 0}, {DRIVE_REMOVABLE, 1}, {DRIVE_FIXED, 2},
        {DRIVE_REMOTE, 3},  {DRIVE_CDROM, 4},       {DRIVE_RAMDISK, 5},
    };
    for (const auto& c : types) EXPECT_EQ(win32_drives::type_code(c.win32), c.code) << c.win32;

    // Each answer is built with an explicit length because a plain literal would stop at its first
    // NUL. Three roots of three characters, each with its NUL, make the 12 of the first case.
    struct Roots {
        std::wstring answer;
        std::vector<std::wstring> roots;
    } const roots[] = {
        {std::wstring(L"A:\\\0C:\\\0Z:\\\0", 12), {L"A:\\", L"C:\\", L"Z:\\"}},
        {std::wstring(L"C:\\\0", 4), {L"C:\\"}},
        {std::wstring(L"C:\\", 3), {L"C:\\"}},  // the count left the last NUL out
        {std::wstring(), {}},
    };
    for (const auto& c : roots) EXPECT_EQ(win32_drives::split_roots(c.answer), c.roots);
}

TEST(Win32Drives, APartThatHangsIsAbsentAndHoldsNoOneElse) {
    // B:'s volume blocks until released after the deadline, like a network drive whose server
    // is gone; its type and free space still answer.
    const auto gate = test::Gate::make();
    // The parts of a drive are asked for separately and merged into one DriveFacts, so the reader
    // passed in fills just the fields of the part it was called for. The deadline is one second,
    // and the lambda keeps its own copy of the gate handle.
    const auto got = win32_drives::read_all_within(
        {L"A:\\", L"B:\\", L"C:\\"},
        [gate](const std::wstring& root, win32_drives::DrivePart part) {
            DriveFacts d;
            switch (part) {
                case win32_drives::DrivePart::Type:
                    d.type = kDriveNetwork;
                    // The root's letter goes into the share name, \\s\A for A:, so that an answer
                    // credited to the wrong drive shows up below.
                    d.share_name = u"\\\\s\\" + Text(1, static_cast<char16_t>(root[0]));
                    break;
                case win32_drives::DrivePart::Volume:
                    if (root[0] == L'B') gate->pass();
                    d.serial = -5;
                    d.file_system = u"NTFS";
                    break;
                case win32_drives::DrivePart::FreeSpace:
                    d.free_bytes = 4096;
                    break;
            }
            return d;
        },
        std::chrono::seconds(1));
    // Opened only once the result is in hand: B:'s volume cannot have answered before the
    // deadline, and the blocked query can now finish instead of staying stuck.
    gate->open();
    ASSERT_EQ(got.size(), 3u);
    const char16_t letters[] = {u'A', u'B', u'C'};
    for (std::size_t i = 0; i < 3; ++i) {
        // Index 1 is B:. Only its serial and file system, the fields its Volume part would have
        // filled, must be absent; its other fields and both neighbours must be complete.
        const bool hung = i == 1;
        EXPECT_EQ(got[i].letter, Text(1, letters[i]));
        EXPECT_EQ(got[i].type, kDriveNetwork);
        EXPECT_EQ(got[i].share_name, u"\\\\s\\" + Text(1, letters[i]));
        EXPECT_EQ(got[i].free_bytes, 4096u);
        EXPECT_EQ(got[i].serial, hung ? std::nullopt : std::optional<std::int32_t>(-5)) << i;
        EXPECT_EQ(got[i].file_system, hung ? std::nullopt : std::optional<Text>(u"NTFS")) << i;
    }
}

TEST(Win32Drives, EveryLogicalDriveOnceInLetterOrder) {
    const auto drives = read_drives();
    Text letters, expected;
    const DWORD mask = GetLogicalDrives();
    // Bit 0 of the mask is A:, so walking the bits upwards gives the letters in order: a mask of
    // 0x2000004 has bits 2 and 25 set and yields "CZ". Comparing whole strings later catches a
    // missing, repeated or misplaced drive at once.
    for (int i = 0; i < 26; ++i)
        if (mask & (1u << i)) expected += static_cast<char16_t>(u'A' + i);
    for (const auto& d : drives) {
        ASSERT_TRUE(d.letter);
        letters += *d.letter;
        ASSERT_TRUE(d.type);
        // GetDriveTypeW wants the root with its trailing backslash, so "C" becomes "C:\".
        const std::wstring root = {static_cast<wchar_t>((*d.letter)[0]), L':', L'\\'};
        EXPECT_EQ(*d.type, win32_drives::type_code(GetDriveTypeW(root.c_str()))) << utf8(letters);
    }
    EXPECT_EQ(letters, expected);
    if (!under_wine()) return;
    // The prefix's system drive is a fixed disk with every fact readable; Z: is the Linux root.
    const auto c = std::find_if(drives.begin(), drives.end(),
                                [](const DriveFacts& d) { return d.letter == u"C"; });
    // An assertion rather than an expectation, since the iterator is dereferenced right after it.
    ASSERT_NE(c, drives.end());
    EXPECT_EQ(c->type, kDriveFixed);
    EXPECT_TRUE(c->file_system && !c->file_system->empty());
    EXPECT_TRUE(c->free_bytes && *c->free_bytes > 0);
    EXPECT_TRUE(c->volume_name && c->serial);
    EXPECT_NE(letters.find(u'Z'), Text::npos);
}

TEST(Win32Identity, NameAndWindowsDirectoryAsTheEnvironmentHasThem) {
    wchar_t buf[512] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"COMPUTERNAME", buf, 512), 0u);
    EXPECT_EQ(read_computer_name(), text(buf));
    ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", buf, 512), 0u);
    const auto dir = read_windows_dir();
    ASSERT_TRUE(dir);
    // Paths are compared without regard to case (the last TRUE), as the two sources may spell the
    // same directory differently. The -1 lengths mean that both strings end at their NUL.
    EXPECT_EQ(
        CompareStringOrdinal(reinterpret_cast<const wchar_t*>(dir->c_str()), -1, buf, -1, TRUE),
        CSTR_EQUAL)
        << utf8(*dir);
}

TEST(Win32Version, AsCmdVerReportsIt) {
    // "Microsoft Windows [Version 10.0.19045.2006]" on Windows, "Microsoft Windows 6.1.7601"
    // under Wine: the last word holds major.minor.build.
    std::string ver = output_of(L"cmd.exe /c ver");
    // Takes off the line end and, on Windows, the closing bracket, so that the version is the last
    // thing in the string.
    while (!ver.empty() && (ver.back() == '\n' || ver.back() == '\r' || ver.back() == ']'))
        ver.pop_back();
    // Starts after the last space or bracket: "Microsoft Windows [Version 10.0.19045.2006" leaves
    // "10.0.19045.2006", of which sscanf takes three numbers and ignores the fourth. With neither
    // character present, npos + 1 is 0 and the whole string is tried.
    const std::string numbers = ver.substr(ver.find_last_of(" [") + 1);
    int major = -1, minor = -1, build = -1;
    ASSERT_EQ(std::sscanf(numbers.c_str(), "%d.%d.%d", &major, &minor, &build), 3) << ver;
    const auto v = read_version();
    ASSERT_TRUE(v);
    EXPECT_EQ(utf8(v->platform_word), "Windows NT ");
    EXPECT_EQ(v->major, major);
    EXPECT_EQ(v->minor, minor);
    EXPECT_EQ(v->build, build);
}

TEST(Win32Processor, NameAsRegQueryReportsIt) {
    const std::string out = output_of(
        L"reg.exe query \"HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\" /v "
        L"ProcessorNameString");
    const auto at = out.find("REG_SZ");
    ASSERT_NE(at, std::string::npos) << out;
    // Skips the six characters of "REG_SZ" and takes the rest of that line up to its carriage
    // return. The blanks reg.exe puts between type and value are removed next, then any at the
    // end, so read_processor() must return the name already trimmed.
    std::string name = out.substr(at + 6, out.find('\r', at) - at - 6);
    name.erase(0, name.find_first_not_of(' '));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const auto p = read_processor();
    // A missing name is compared as "(none)", which fails with a readable message instead of
    // dereferencing an empty optional.
    EXPECT_EQ(p.name ? utf8(*p.name) : "(none)", name);
    // Every processor a 32-bit x86 program runs on reports itself to it as a Pentium or later.
    EXPECT_EQ(p.type, std::optional<std::uint32_t>(PROCESSOR_INTEL_PENTIUM));
}

TEST(Win32Screen, AsTheDisplaySettingsGiveIt) {
    DEVMODEW mode{};
    // EnumDisplaySettingsW needs dmSize set beforehand to know which version of the structure it
    // is filling. The null device name asks for the display the calling thread runs on.
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    const auto s = read_screen();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, mode.dmPelsWidth);
    EXPECT_EQ(s->height, mode.dmPelsHeight);
}

TEST(Win32Memory, PhysicalAsProcMeminfoAndAddressSpaceOfA32BitProcess) {
    const auto m = read_memory();
    ASSERT_TRUE(m.total_physical && m.available_physical && m.total_virtual && m.available_virtual);
    EXPECT_LE(*m.available_physical, *m.total_physical);
    EXPECT_LE(*m.available_virtual, *m.total_virtual);
    // 2 GB, or up to 4 GB for a large-address-aware program on 64-bit Windows.
    EXPECT_GE(*m.total_virtual, std::uint64_t{1} << 30);
    // The ceiling holds only for a 32-bit build; a 64-bit process has an address space far above 4
    // GB and would fail here.
    EXPECT_LE(*m.total_virtual, std::uint64_t{4} << 30);
    if (!under_wine()) return;
    std::ifstream meminfo("Z:\\proc\\meminfo");
    // Stays 0 if the file cannot be opened or has no MemTotal line, which the assertion after the
    // loop turns into a failure.
    std::uint64_t total_kb = 0;
    for (std::string key, unit; meminfo >> key;) {
        if (key == "MemTotal:") {
            meminfo >> total_kb;
            break;
        }
        // Drops the rest of a line that is not wanted, value and unit together, so that the next
        // read starts at a key again.
        std::getline(meminfo, unit);
    }
    ASSERT_GT(total_kb, 0u);
    // Whole, even above 4 GiB; the system counts in pages of 4 KB.
    EXPECT_NEAR(static_cast<double>(*m.total_physical / 1024), static_cast<double>(total_kb), 4.0);
}

// A printer of this test's own on Wine's PostScript driver, printing to a file, made the
// default while it lives; the driver stays registered, the printer and the default do not.
class ScratchPrinter {
  public:
    // The order matters: the current default is saved before anything changes, the driver is
    // registered before the printer that names it, and the new printer becomes the default last.
    // If that last step fails the printer is removed again, so the object tests true only when its
    // printer exists and is the default.
    ScratchPrinter() {
        DWORD size = 512;
        if (GetDefaultPrinterW(previous_, &size)) had_default_ = true;
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<wchar_t*>(kDriver);
        driver.pDriverPath = driver.pConfigFile = driver.pDataFile =
            const_cast<wchar_t*>(L"wineps.drv");
        driver.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
        // The level, 3 here and 2 for AddPrinterW, must match the structure behind the BYTE
        // pointer. The result is not looked at: without the driver AddPrinterW fails, and the null
        // handle reports it.
        AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver),
                            APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY);
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<wchar_t*>(kName);
        info.pPortName = const_cast<wchar_t*>(L"FILE:");
        info.pDriverName = const_cast<wchar_t*>(kDriver);
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        handle_ = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (handle_ && !SetDefaultPrinterW(kName)) release();
    }
    ~ScratchPrinter() { release(); }
    // A copy would hold the same handle and delete the printer a second time.
    ScratchPrinter(const ScratchPrinter&) = delete;
    ScratchPrinter& operator=(const ScratchPrinter&) = delete;
    explicit operator bool() const { return handle_ != nullptr; }
    static constexpr const wchar_t* kName = L"Kadmar scratch printer";

  private:
    static constexpr const wchar_t* kDriver = L"Wine PostScript Driver";
    // Runs from the destructor and from a constructor that got only half way; the null handle
    // makes a second call do nothing. DeletePrinter needs the handle still open, so closing comes
    // after it. The old default is put back only if there was one.
    void release() {
        if (!handle_) return;
        DeletePrinter(handle_);
        ClosePrinter(handle_);
        handle_ = nullptr;
        if (had_default_) SetDefaultPrinterW(previous_);
    }
    HANDLE handle_ = nullptr;
    wchar_t previous_[512] = {};
    bool had_default_ = false;
};

// The LPARAM carries the address of the caller's vector, which must outlive the enumeration.
// Returning 0 would stop it after the first family.
int CALLBACK add_family(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM names) {
    reinterpret_cast<std::vector<Text>*>(names)->push_back(
        Text(reinterpret_cast<const char16_t*>(font->lfFaceName)));
    return 1;
}

TEST(Win32PrinterFonts, TheDefaultPrintersFacesOnceEachAndNoneWithoutAPrinter) {
    if (!under_wine()) GTEST_SKIP() << "adds a printer only in a Wine prefix";
    {
        // The inner block bounds the printer's life: it must be gone before the second half asks
        // for fonts without one.
        ScratchPrinter printer;
        ASSERT_TRUE(printer) << "no printer could be added: " << GetLastError();
        // The families as the older enumeration lists them, one entry per family.
        std::vector<Text> families;
        HDC dc = CreateDCW(L"WINSPOOL", ScratchPrinter::kName, nullptr, nullptr);
        ASSERT_TRUE(dc);
        EnumFontFamiliesW(dc, nullptr, add_family, reinterpret_cast<LPARAM>(&families));
        DeleteDC(dc);
        const auto answered = read_printer_fonts();
        ASSERT_TRUE(answered) << "the spooler answered in time";
        const std::vector<Text> fonts = *answered;
        ASSERT_FALSE(fonts.empty());
        EXPECT_EQ(read_printer_fonts(), answered);  // the same order every time
        // std::unique finds only neighbouring duplicates, hence the sorting first. The reader's
        // list must have none, while the older enumeration's list may, and is reduced before the
        // two are compared as sets.
        auto sorted = [](std::vector<Text> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        auto unique = sorted(fonts);
        EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
        auto expected = sorted(families);
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(sorted(fonts), expected);
    }
    wchar_t name[512] = {};
    DWORD size = 512;
    if (GetDefaultPrinterW(name, &size)) GTEST_SKIP() << "this prefix has a printer of its own";
    // No printer is an answer in itself: an optional holding an empty list, not an empty optional.
    EXPECT_EQ(read_printer_fonts(), std::optional<std::vector<Text>>(std::vector<Text>{}));
}

// The user's locale, as the environment sets it for Wine (LANG): Russian, code page 1251,
// American English or Indian English. Run once per locale (see CMakeLists.txt).
TEST(Win32Locale, ItemsAndSeparatorsOfTheUsersLocale) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    SYSTEMTIME today{};
    GetLocalTime(&today);
    struct Expected {
        const wchar_t* locale;
        UINT code_page;
        // The short date's first field ("M/d/yyyy" shows a digit third in the first nine
        // months, "d/M/yyyy" on the first nine days); 0 for a first field of two digits.
        WORD first_field;
        std::string date_sep, time_sep, decimal_sep, language, country, group;
        // Group sizes from the right, the 0 meaning that the last size repeats: {3, 0} writes
        // 1,234,567 and {3, 2, 0} writes 12,34,567.
        DigitGrouping grouping;
        std::vector<std::string> days, short_days;
    } const cases[] = {
        {L"ru-RU",
         1251,
         0,
         ".",
         ":",
         ",",
         "Russian",
         "Russia",
         "\u00A0",
         {3, 0},
         {"понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье"},
         {"пн", "вт", "ср", "чт", "пт", "сб", "вс"}},
        {L"en-US",
         1252,
         today.wMonth,
         "/",
         ":",
         ".",
         "English",
         "United States",
         ",",
         {3, 0},
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
         {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
        {L"en-IN",
         1252,
         today.wDay,
         "/",
         ":",
         ".",
         "English",
         "India",
         ",",
         {3, 2, 0},
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
         {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
    };
    const auto c = std::find_if(std::begin(cases), std::end(cases),
                                [&](const Expected& e) { return std::wstring(name) == e.locale; });
    if (c == std::end(cases)) GTEST_SKIP() << "no expectations for this locale";
    EXPECT_EQ(GetACP(), c->code_page);

    const RegionalFacts f = read_regional();
    const auto lines = separator_lines(f);
    // The separator line shows the short date's third character. In American English 10/5/2026 has
    // the slash there, but 3/5/2026 has the 5, so the check is left out while the first field has
    // one digit.
    if (c->first_field == 0 || c->first_field >= 10) {
        EXPECT_EQ(utf8(lines[0]), " Разделитель Даты " + c->date_sep);
    }
    EXPECT_EQ(utf8(lines[1]), " Разделитель Времени " + c->time_sep);
    EXPECT_EQ(utf8(lines[2]), " Разделитель Десятичный " + c->decimal_sep);
    EXPECT_EQ(utf8(f.language.value_or(u"?")), c->language);
    EXPECT_EQ(utf8(f.country.value_or(u"?")), c->country);
    EXPECT_TRUE(f.currency && !f.currency->empty());
    // An absent format becomes an empty text, in which "yyyy" is not found, so absence fails the
    // check too.
    EXPECT_NE(f.long_date.value_or(Text()).find(u"yyyy"), Text::npos);
    EXPECT_EQ(utf8(f.group_separator), c->group);
    EXPECT_EQ(f.grouping, c->grouping);
    // Index 0 is Monday in the facts as in the table; an absent name is compared as "?".
    for (std::size_t d = 0; d < 7; ++d) {
        EXPECT_EQ(utf8(f.day_names[d].value_or(u"?")), c->days[d]) << d;
        EXPECT_EQ(utf8(f.short_day_names[d].value_or(u"?")), c->short_days[d]) << d;
    }
}

}  // namespace
}  // namespace kadmar
