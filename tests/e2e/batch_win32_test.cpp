#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "base/host.h"
#include "tests/e2e/run_win32.h"
#include "tests/support/win32_temp.h"

// kadmar.exe --batch run as a process of its own; the report's bytes and the process's output
// are read back from files.
namespace kadmar {
namespace {

using test::read_bytes;
using test::Result;
using test::run_kadmar;
using test::TempFolder;
using test::wide;

// Encodes an expected line with code page 1251 named outright, so the result doesn't depend on the
// ANSI code page the test runs under. The buffer is larger than a single-byte code page needs, and
// the result is cut to the count returned. An empty text makes the conversion return 0 and gives
// an empty string.
std::string cp1251(const Text& t) {
    const std::wstring w = wide(t);
    std::string out(w.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(1251, 0, w.data(), static_cast<int>(w.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Splits on CR LF only, so a lone CR or LF stays inside its line where a test can find it. Blank
// lines are kept as empty strings. A tail without a line end gets a visible marker that spoils any
// comparison: "a\r\nb" gives "a" and "b<no CR LF>", while "a\r\n" gives just "a".
std::vector<std::string> crlf_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

struct Batch : ::testing::Test {
    void SetUp() override {
        SetEnvironmentVariableW(L"COMPUTERNAME", L"ПК-ТЕСТ");  // inherited by kadmar.exe
    }
    // Handed to each run; the reports go to other folders, so the two kinds of file don't mix.
    TempFolder io;
};

// Run again with the ANSI code page 1252 (tests/e2e/CMakeLists.txt): still Windows-1251.
TEST_F(Batch, ReportIsWindows1251WithCrLfAndAppendsRunAfterRun) {
    // The variable is optional: without it the code page is not checked and the rest of the test
    // runs as usual.
    if (const char* want = std::getenv("KADMAR_EXPECT_ACP")) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(want)));  // kadmar.exe's, as it inherits
    }
    TempFolder reports;
    // The Cyrillic name with spaces also puts the passing of the --folder argument to the test.
    const Text folder = reports / u"Отчёты за год";
    ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
    const std::vector<Text> args = {u"--batch",
                                    u"--folder",
                                    folder,
                                    u"--name",
                                    u"ООО «Ромашка»",
                                    u"--inn",
                                    u"7701234567",
                                    u"--kpp",
                                    u"770101001",
                                    u"--tel",
                                    u"+7 495 000-00-00",
                                    u"--address",
                                    u"Москва, ул. Тверская, 1"};
    const Result first = run_kadmar(args, io);
    EXPECT_EQ(first.exit, 0u) << first.err;
    const std::string report = read_bytes(folder + u"\\Informations.txt");
    const auto lines = crlf_lines(report);
    // Fatal, because the fixed indexes 0 to 6 are read below.
    ASSERT_GE(lines.size(), 11u);  // the run's own lines at least

    // Pinned bytes of one line, then the organization block through an explicit code page 1251.
    EXPECT_EQ(lines[2], std::string(" \xC8\xCD\xCD: 7701234567"));
    const Text org[] = {
        u" ______________________ Сведения об организации______________________ ",
        u" Наименование ООО «Ромашка»",
        u" ИНН: 7701234567",
        u" КПП: 770101001",
        u" ТЕЛ: +7 495 000-00-00",
        u" Адрес: Москва, ул. Тверская, 1",
        u" _______________________ Сведения о дисках_______________________ ",
    };
    // The organization block opens the report, so the index in org is also the line's index in the
    // file, ending with the disks header at 6.
    for (std::size_t i = 0; i < std::size(org); ++i) EXPECT_EQ(lines[i], cp1251(org[i])) << i;

    // Gives the first line equal to the text, or -1, which the order checks below reject as too
    // small.
    auto index_of = [&](const Text& t) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == cp1251(t)) return static_cast<int>(i);
        return -1;
    };
    const int system =
        index_of(u" _______________________ Сведения о системе_______________________ ");
    ASSERT_GE(system, 7);
    EXPECT_EQ(lines[system + 1], cp1251(u"ПК-ТЕСТ"));
    // The address differs between machines, so just the label is compared. If no line has it,
    // local stays -1 and the comparison with system fails.
    const std::string label = cp1251(u" Локальный IP адрес:________");
    int local = -1;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(label)) local = static_cast<int>(i);
    EXPECT_GT(local, system);
    EXPECT_EQ(lines.back(),
              cp1251(u" ================================================================= "));
    // Looks at the first line feed: in "a\r\nb" it is at 2 and the CR LF at 1, so 2 == 1 + 1. The
    // loop after it covers the other lines, where a stray CR or LF would have been left inside by
    // crlf_lines().
    EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1);  // no bare line feeds
    for (const auto& l : lines) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;

    // A second run appends as many lines after the first, the first run's bytes untouched;
    // only measured values (free space, memory) may differ between the two.
    const Result second = run_kadmar(args, io);
    EXPECT_EQ(second.exit, 0u);
    const std::string both = read_bytes(folder + u"\\Informations.txt");
    EXPECT_TRUE(both.starts_with(report));
    // The min keeps substr from throwing when the second file is shorter than the first; the test
    // then fails on the line count instead.
    const auto again = crlf_lines(both.substr(std::min(report.size(), both.size())));
    ASSERT_EQ(again.size(), lines.size());
    // Free space changes whenever anything writes to a disk between the runs: a drive line is
    // compared without its figure.
    const std::string free_label = cp1251(u"Своб.: "), kb = cp1251(u" Кб.");
    // Takes a copy and cuts out what stands between the label and the unit, so "Своб.: 12 345 Кб."
    // becomes "Своб.:  Кб.". The unit is searched from the label onwards, and a line lacking
    // either is returned unchanged.
    auto stable = [&](std::string line) {
        const auto from = line.find(free_label);
        const auto to = from == std::string::npos ? from : line.find(kb, from);
        if (to != std::string::npos)
            line.erase(from + free_label.size(), to - from - free_label.size());
        return line;
    };
    // Stops after the computer name, the line right below the system header. Lines further down,
    // such as free memory, are measured anew by each run and are not compared.
    for (std::size_t i = 0; i <= static_cast<std::size_t>(system) + 1; ++i)
        EXPECT_EQ(stable(again[i]), stable(lines[i])) << i;
}

// UTF-8 of a line in code page 1251, so it can be matched with patterns written as UTF-8.
std::string from_cp1251(const std::string& bytes) {
    // Windows-1251 has one byte per character, so one wide character per byte is enough; the extra
    // one keeps the buffer non-empty for an empty line, which comes back empty.
    std::wstring w(bytes.size() + 1, L'\0');
    const int n = MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      w.data(), static_cast<int>(w.size()));
    w.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return to_utf8(test::text(w));
}

std::string utf8(const wchar_t* w) {
    return to_utf8(test::text(w));
}

// Checks the whole layout from the disks header to the closing rule. The lines are brought to
// UTF-8 first because std::regex here works on bytes, and the patterns in this source are UTF-8 as
// well.
TEST_F(Batch, SystemBlockHasEveryLineInItsFormatWithThisMachinesValues) {
    TempFolder reports;
    const Result r = run_kadmar({u"--batch", u"--folder", reports.path(), u"--fonts"}, io);
    ASSERT_EQ(r.exit, 0u) << r.err;
    std::vector<std::string> lines;
    for (const auto& l : crlf_lines(read_bytes(reports / u"Informations.txt")))
        lines.push_back(from_cp1251(l));
    auto index_of = [&](const std::string& line) {
        const auto at = std::find(lines.begin(), lines.end(), line);
        return at == lines.end() ? -1 : static_cast<int>(at - lines.begin());
    };
    const int disks =
        index_of(" _______________________ Сведения о дисках_______________________ ");
    const int system =
        index_of(" _______________________ Сведения о системе_______________________ ");
    // No organization options are given, yet the header must be at the same index 6: the
    // organization lines are written even without values.
    ASSERT_EQ(disks, 6);
    // Must hold before the subtraction below, whose result is converted to an unsigned count.
    ASSERT_GT(system, disks);

    // One line per logical drive, each piece in place; the prefix's C: has them all.
    const std::string group = "[0-9]{1,3}(\xC2\xA0[0-9]{3})*";  // the Russian group separator
    // Tabs separate the pieces, so [^\t] keeps each one within its field. File system, free space
    // and serial number may be absent, as for a drive without a medium: " Диск: D\t Тип: 5\t Кб.
    // Имя :    \t" matches. The serial number may be negative.
    const std::regex drive("^ Диск: [A-Z]\t Тип: [0-5]\t( Ф\\.С\\.: [^\t]+\t)?(Своб\\.: " + group +
                           ")? Кб\\. Имя :    [^\t]*\t( SN: -?[0-9]+)?$");
    // GetLogicalDrives sets one bit per drive letter, so its set bits are the number of lines
    // expected between the headers. With C: and Z: there are 2, at indexes 7 and 8, and the system
    // header is at 9.
    EXPECT_EQ(static_cast<std::size_t>(system - disks - 1),
              std::bitset<32>(GetLogicalDrives()).count());
    bool c_drive = false;
    for (int i = disks + 1; i < system; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], drive)) << lines[i];
        // The same pattern with nothing optional and the type fixed at 2; one matching line is
        // enough.
        c_drive |= std::regex_match(
            lines[i], std::regex("^ Диск: C\t Тип: 2\t Ф\\.С\\.: [^\t]+\tСвоб\\.: " + group +
                                 " Кб\\. Имя :    [^\t]*\t SN: -?[0-9]+$"));
    }
    EXPECT_TRUE(c_drive);

    wchar_t name[256] = {}, windows[MAX_PATH] = {};
    // On input the size is the buffer's capacity in characters.
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    DEVMODEW mode{};
    // EnumDisplaySettingsW needs the structure's size filled in before the call.
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    const std::string full = " Полное название дней недели: _";
    const std::string brief = " Короткое название дней недели: _";
    const std::string memory = "____" + group + "K$";
    // One regular expression per line, in report order, so literal dots and parentheses are
    // escaped. The Windows folder has its backslashes doubled for the same reason: C:\windows
    // turns into C:\\windows, which matches a single backslash. The first entry is the
    // COMPUTERNAME variable set by the fixture, whereas the computer name further down comes from
    // GetComputerNameW, so the two can differ.
    const std::vector<std::string> block = {
        "ПК-ТЕСТ",
        " Разделитель Даты \\.",
        " Разделитель Времени :",
        " Разделитель Десятичный ,",
        " Имя компьютера: _____________" + utf8(name),
        " Путь к Windows: _____________" +
            std::regex_replace(utf8(windows), std::regex("\\\\"), "\\\\"),
        " Язык: _______________________Russian",
        " Страна: _____________________Russia",
        " Денежный символ: ____________.+",
        " Формат даты: ________________.*yyyy.*",
        full + "понедельник",
        full + "вторник",
        full + "среда",
        full + "четверг",
        full + "пятница",
        full + "суббота",
        full + "воскресенье",
        brief + "пн",
        brief + "вт",
        brief + "ср",
        brief + "чт",
        brief + "пт",
        brief + "сб",
        brief + "вс",
        " Разрешение экрана: __________" + std::to_string(mode.dmPelsWidth) + " X " +
            std::to_string(mode.dmPelsHeight),
        " Версия ОС __________________Windows NT [0-9]+\\.[0-9]+ \\(Build [0-9]+\\)",
        " Процессор : [^ ].*",
        " Полная Физическая Память: " + memory,
        " Доступная Физическая Память: " + memory,
        " Полная Виртуальная Память:  " + memory,
        " Доступная  Виртуальная Память: ___" + memory,
        " Локальный IP адрес:________[0-9.]+",
        // No printer in the prefix: the fonts section is its header alone.
        " _______________________ Доступные шрифты_______________________ ",
        " ================================================================= ",
    };
    // Asks for the exact total, so nothing may follow the closing rule, and it keeps the indexes
    // below in range. With two drives the system header is at 9, and the 34 lines of the block
    // make 10 + 34 = 44.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(system) + 1 + block.size());
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::string& line = lines[system + 1 + i];
        EXPECT_TRUE(std::regex_match(line, std::regex("^" + block[i] + "$"))) << i << ": " << line;
    }
}

// The program's own words follow the user's display language (Wine's from LANG); the writer's
// message is the same fixed text in every language.
bool russian_ui() {
    // The low ten bits are the primary language, so each regional variant counts: 0x0419 & 0x3FF
    // is 0x19, LANG_RUSSIAN.
    return (GetUserDefaultUILanguage() & 0x3FF) == LANG_RUSSIAN;
}

TEST_F(Batch, UnwritableFolderGivesOneMessageWithItsCountAndTheRunGoesOn) {
    const Text missing = io / u"нет такой папки";
    const Result r = run_kadmar({u"--batch", u"--folder", missing, u"--tell"}, io);
    EXPECT_EQ(r.exit, 1u);
    // The failed run must not create the folder on its own.
    EXPECT_EQ(GetFileAttributesW(wide(missing).c_str()), INVALID_FILE_ATTRIBUTES);
    // The writer's message once, with the count of the lines it stands for.
    const std::regex once(
        "^" + to_utf8(u"Запись в файл : ") + "[^\r]*" + to_utf8(u"не удачно \\((\\d+) ") +
        (russian_ui() ? to_utf8(u"(раз|раза)") : std::string("times")) + "\\)\r\n");
    // The match holds iterators into r.err, so r has to outlive it. Group 1 is the count, and the
    // length of group 0 is where the next message begins.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, once)) << r.err;
    // Nothing may come before the message; the substr below also relies on the match starting at
    // 0.
    EXPECT_EQ(m.position(0), 0);
    // The path is looked for as plain text, since its backslashes would be read as escapes within
    // a pattern.
    EXPECT_NE(
        m.str(0).find(to_utf8(u"Запись в файл : " + missing + u"\\Informations.txt  не удачно")),
        std::string::npos);
    // Put into the pattern below, so both messages must give the same number: after "(47 times)"
    // the sum has to say 47 as well.
    const std::string count = m.str(1);
    EXPECT_GE(std::stoi(count), 11);  // the run's own lines at least
    // Then the existence message, and last the sum with the system's reason.
    const std::string summary =
        russian_ui() ? to_utf8(u" (строка не записана|строки не записаны|строк не записано) в ")
                     : std::string(" lines not written to ");
    // regex_match has to consume all the remaining text, so a repeated or additional message fails
    // the test. The reason expected is that of a missing path, as the folder itself does not
    // exist.
    EXPECT_TRUE(
        std::regex_match(r.err.substr(static_cast<std::size_t>(m.length(0))),
                         std::regex(to_utf8(u"Файл создать не удалось\r\nkadmar: ") + count +
                                    summary + "[^\r]*" + to_utf8(u"\\\\Informations\\.txt: ") +
                                    to_utf8(test::os_text(ERROR_PATH_NOT_FOUND)) + "\r\n")))
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(Batch, OutputIsUtf8WithCrLfWhenRedirected) {
    TempFolder reports;
    const bool ru = russian_ui();
    // The expected texts are prefixes, because versions and the rest of the usage text are not
    // pinned here.
    struct Case {
        std::vector<Text> args;
        DWORD exit;
        std::string out_starts, err_starts;
    } cases[] = {
        {{u"--batch", u"--folder", reports.path(), u"--tell"},
         0,
         to_utf8(u"Создан файл " + reports.path() + u"\\Informations.txt\r\n"),
         ""},
        {{u"--help"}, 0, ru ? to_utf8(u"Использование: kadmar ") : "Usage: kadmar ", ""},
        {{u"--version"}, 0, "kadmar ", ""},
        {{u"-V"}, 0, "kadmar ", ""},
        {{u"--help=x"},
         2,
         "",
         ru ? to_utf8(u"kadmar: --help не принимает значения\r\nСправка: 'kadmar --help'.\r\n")
            : "kadmar: --help takes no value\r\nTry 'kadmar --help'.\r\n"},
        {{u"--batch", u"--inn", u"12a"},
         2,
         "",
         ru ? to_utf8(u"kadmar: --inn принимает только цифры: 12a\r\n")
            : "kadmar: --inn takes digits only: 12a\r\n"},
        {{u"--name", u"x"},
         2,
         "",
         ru ? to_utf8(u"kadmar: параметрам, кроме --help и --version, нужен --batch")
            : "kadmar: options other than --help"},
    };
    for (const auto& c : cases) {
        const Result r = run_kadmar(c.args, io);
        SCOPED_TRACE(r.out + "|" + r.err);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_TRUE(r.out.starts_with(c.out_starts));
        EXPECT_TRUE(r.err.starts_with(c.err_starts));
        // Any text starts with an empty prefix, so an empty out_starts needs this exact check to
        // mean no output at all.
        if (c.out_starts.empty()) {
            EXPECT_EQ(r.out, "");
        }
        // Empty output is handled apart: find gives npos for both searches, and npos + 1 would
        // wrap to 0.
        EXPECT_EQ(r.out.find('\n'), r.out.empty() ? std::string::npos : r.out.find("\r\n") + 1);
    }
    // One line end after the usage, no blank line.
    const Result help = run_kadmar({u"--help"}, io);
    EXPECT_TRUE(help.out.ends_with("\r\n") && !help.out.ends_with("\r\n\r\n")) << help.out;
}

// A run that faults before its write (here a thread of it that increments the long at address
// 1, while the report's lock is held by this test) ends with 1 and says so; its record is not in
// the file.
TEST_F(Batch, AFaultBeforeTheWriteEndsTheRunWithOne) {
    const Text report = io / u"Informations.txt";
    // Read access only, so that the probe below finds the run's handle alone.
    const HANDLE held = CreateFileW(wide(report).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kReportLockOffset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(kReportLockOffset >> 32);
    ASSERT_TRUE(
        LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));

    wchar_t exe[MAX_PATH] = {};
    GetFullPathNameW(wide(test::module_folder() + u"\\..\\..\\kadmar.exe").c_str(), MAX_PATH, exe,
                     nullptr);
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --batch --lock-wait 120 --folder \"" +
                       wide(io.path()) + L"\"";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const HANDLE err = CreateFileW(wide(io / u"err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               wide(io.path()).c_str(), &si, &pi));
    CloseHandle(err);
    // Waiting for the lock, the run keeps the report open to append: a reader that lets no
    // writer share the file cannot open it then.
    bool waiting = false;
    for (int i = 0; i < 1200 && !waiting; ++i) {
        const HANDLE probe = CreateFileW(wide(report).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe != INVALID_HANDLE_VALUE)
            CloseHandle(probe);
        else
            waiting = GetLastError() == ERROR_SHARING_VIOLATION;
        if (!waiting) Sleep(50);
    }
    EXPECT_TRUE(waiting) << "the run never came to wait for the lock";
    // kernel32 lies at one address in every process.
    const auto increment = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "InterlockedIncrement")));
    const HANDLE fault = CreateRemoteThread(pi.hProcess, nullptr, 0, increment,
                                            reinterpret_cast<void*>(1), 0, nullptr);
    EXPECT_NE(fault, nullptr);
    DWORD exit = 0xFFFFFFFF;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &exit);
    else
        TerminateProcess(pi.hProcess, 99);
    if (fault != nullptr) CloseHandle(fault);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(held);
    EXPECT_EQ(exit, 1u);
    const std::string said = read_bytes(io / u"err.txt");
    EXPECT_TRUE(std::regex_search(
        said,
        std::regex(russian_ui()
                       ? to_utf8(u"остановлен сбоем \\(исключение 0x[0-9A-F]{8} по адресу "
                                 u"0x[0-9A-F]{8}\\)\r\n")
                       : "stopped by a fault \\(exception 0x[0-9A-F]{8} at 0x[0-9A-F]{8}\\)\r\n")))
        << said;
    EXPECT_EQ(read_bytes(report), "");
}

}  // namespace
}  // namespace kadmar
