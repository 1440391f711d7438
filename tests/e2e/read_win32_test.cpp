#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "tests/e2e/run_win32.h"
#include "tests/support/win32_temp.h"

// kadmar.exe --read as a process of its own: the report that kadmar.exe --batch wrote on this
// machine, read back; its records are compared with what the machine says of itself.
namespace kadmar {
namespace {

using test::read_bytes;
using test::Result;
using test::run_kadmar;
using test::TempFolder;
using test::wide;

std::string utf8(const std::wstring& w) {
    return to_utf8(test::text(w));
}

// A JSON string as the records write it.
std::string json(const std::string& s) {
    // Escapes quotes and backslashes only, so C:\windows becomes "C:\\windows" with its quotes.
    // Control characters pass through as they are, so it suits values without them.
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Moves on by one character after a hit, so overlapping hits would count too: "aa" occurs twice in
// "aaa". The strings searched for here cannot overlap themselves.
std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

struct Read : ::testing::Test {
    void SetUp() override {
        SetEnvironmentVariableW(L"COMPUTERNAME", L"ПК-ТЕСТ");  // inherited by kadmar.exe
        // The comma in the organization's name is there for the CSV test, which expects the field
        // to be quoted. A failed run ends SetUp with a fatal failure, and the test body is then
        // skipped.
        const Result batch =
            run_kadmar({u"--batch", u"--folder", reports.path(), u"--name", u"ООО «Ромашка», 1",
                        u"--inn", u"7701234567", u"--kpp", u"770101001", u"--tel", u"+7 495",
                        u"--address", u"Москва, ул. Тверская, 1", u"--fonts"},
                       io);
        ASSERT_EQ(batch.exit, 0u) << batch.err;
    }
    TempFolder io, reports;
    // Built from reports, so it has to be declared after it: members are initialized in order of
    // declaration.
    const Text report = reports / u"Informations.txt";
};

TEST_F(Read, TheWindowsProgramsReportReadsBackAsThisMachinesFacts) {
    const Result r = run_kadmar({u"--read", report}, io);
    ASSERT_EQ(r.exit, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    // The report holds one run, and a run is one line of JSON.
    ASSERT_EQ(count(r.out, "\n"), 1u) << r.out;
    EXPECT_TRUE(r.out.ends_with("}\n")) << "UTF-8 JSON Lines, LF as on Linux";

    wchar_t name[256] = {}, windows[MAX_PATH] = {};
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the structure's size is set first.
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    // Fragments searched for as plain text, so only JSON escaping matters. A fragment with several
    // keys also fixes their order and that nothing stands between them. Of the memory figures just
    // the physical total is compared, in units of 1024 bytes, because free memory changes between
    // the run and this check.
    const std::string facts[] = {
        "{\"run\":1,\"line\":1,\"organization\":{\"name\":\"ООО «Ромашка», 1\","
        "\"inn\":\"7701234567\",\"kpp\":\"770101001\",\"tel\":\"+7 495\","
        "\"address\":\"Москва, ул. Тверская, 1\"},",
        "\"computer\":\"ПК-ТЕСТ\",\"separators\":{\"date\":\".\",\"time\":\":\",\"decimal\":\",\"}",
        "\"computer_name\":" + json(utf8(name)),
        "\"windows_dir\":" + json(utf8(windows)),
        "\"language\":\"Russian\",\"country\":\"Russia\"",
        "\"day_names\":[\"понедельник\",\"вторник\",\"среда\",\"четверг\",\"пятница\","
        "\"суббота\",\"воскресенье\"]",
        "\"screen\":{\"width\":" + std::to_string(mode.dmPelsWidth) +
            ",\"height\":" + std::to_string(mode.dmPelsHeight) + "}",
        "\"os\":\"Windows NT ",
        "\"memory_kb\":{\"physical_total\":" + std::to_string(memory.ullTotalPhys / 1024) + ",",
        "\"hosts\":null,\"fonts\":[],\"complete\":true,\"problems\":[]}\n",
    };
    for (const auto& f : facts) EXPECT_NE(r.out.find(f), std::string::npos) << f << "\n" << r.out;
    EXPECT_EQ(count(r.out, "{\"drive\":\""), std::bitset<32>(GetLogicalDrives()).count());
    EXPECT_NE(r.out.find("{\"drive\":\"C\",\"type\":2,\"fs\":\""), std::string::npos);
}

TEST_F(Read, StandardInputFormatsAndExitStatuses) {
    // A second run, then the first lines of a third: two complete records and one cut short.
    ASSERT_TRUE(test::write_bytes(io / u"three.txt", read_bytes(report) + read_bytes(report) +
                                                         read_bytes(report).substr(0, 300)));
    const Result whole = run_kadmar({u"--read", report}, io);
    struct Case {
        const char* name;
        std::vector<Text> args;
        Text input;
        DWORD exit;
        std::size_t lines;
        std::string starts;
    } cases[] = {
        {"standard input", {u"--read", u"-"}, report, 0, 1, whole.out},
        {"csv", {u"--read", report, u"--format", u"csv"}, {}, 0, 2, "run,organization,"},
        {"drives-csv",
         {u"--read", report, u"--format=drives-csv"},
         {},
         0,
         1 + std::bitset<32>(GetLogicalDrives()).count(),
         "run,organization,computer,"},
        {"a run cut short", {u"--read", io / u"three.txt"}, {}, 1, 3, whole.out},
        {"no such file", {u"--read", io / u"нет.txt"}, {}, 2, 0, ""},
        {"a folder", {u"--read", io.path()}, {}, 2, 0, ""},
        {"an unknown format", {u"--read", report, u"--format", u"xml"}, {}, 2, 0, ""},
        {"a server's store: the Linux program's",
         {u"--read", report, u"--into", u"postgresql:///inventory"},
         {},
         2,
         0,
         ""},
    };
    for (const auto& c : cases) {
        const Result r = run_kadmar(c.args, io, c.input);
        SCOPED_TRACE(c.name + std::string("|") + r.out + "|" + r.err);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_EQ(count(r.out, "\n"), c.lines);
        EXPECT_TRUE(r.out.starts_with(c.starts));
        // Status 1 says why in one line: how many runs, and the file the first is in.
        EXPECT_EQ(r.err.empty(), c.exit == 0);
        if (c.exit == 1) {
            EXPECT_EQ(count(r.err, "\n"), 1u);
            EXPECT_NE(r.err.find(to_utf8(io / u"three.txt") + ", "), std::string::npos);
        }
    }
    // The store: one line per file imported, and read back as the report reads.
    const Text store = io / u"s.db";
    const Result into = run_kadmar({u"--read", report, u"--into", store}, io);
    EXPECT_EQ(into.exit, 0u) << into.err;
    EXPECT_EQ(count(into.err, "\n"), 1u) << into.err;
    EXPECT_EQ(run_kadmar({u"--read", store}, io).out, whole.out);
    // In either language a server's store is said to be the Linux program's, and nothing is
    // made.
    const Result server = run_kadmar({u"--read", report, u"--into", u"postgres://s/db"}, io);
    EXPECT_NE(server.err.find(" Linux"), std::string::npos) << server.err;
    EXPECT_EQ(count(server.err, "\n"), 1u) << server.err;
    // A file that cannot be read is named with the system's words for why, not a number.
    wchar_t* why = nullptr;
    ASSERT_NE(
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                       reinterpret_cast<wchar_t*>(&why), 0, nullptr),
        0u);
    std::wstring words(why);
    LocalFree(why);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                              words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    const Result missing = run_kadmar({u"--read", io / u"нет.txt"}, io);
    // In the user's language, with the system's own words for the reason.
    EXPECT_TRUE(missing.err.starts_with("kadmar: ")) << missing.err;
    EXPECT_TRUE(missing.err.ends_with(" " + to_utf8(io / u"нет.txt") + ": " + utf8(words) + "\r\n"))
        << missing.err;
    const Result csv = run_kadmar({u"--read", report, u"--format", u"csv"}, io);
    EXPECT_EQ(count(csv.out, "\r\n"), 2u) << "RFC 4180 rows end in CR LF";
    EXPECT_NE(csv.out.find(",\"ООО «Ромашка», 1\",7701234567,"), std::string::npos) << csv.out;
}

// What looks like a store but is none, and a server's store (the Linux program's), are refused
// in one line, with nothing written and no file made.
TEST_F(Read, AStoreThatCannotBeReadIsSaidInOneLine) {
    std::string sqlite("SQLite format 3\0", 16);
    sqlite.append(4080, '\0');
    ASSERT_TRUE(test::write_bytes(io / u"inventory.db", sqlite));
    const struct {
        Text store;
        bool server;
    } cases[] = {{io / u"inventory.db", false},
                 {u"postgresql:///inventory", true},
                 {u"postgres://kadmar:secret@server/inventory", true}};
    for (const auto& c : cases) {
        const Result r = run_kadmar({u"--read", c.store, u"--format", u"html"}, io);
        SCOPED_TRACE(to_utf8(c.store) + "|" + r.err);
        EXPECT_EQ(r.exit, 2u);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("kadmar: ")) << r.err;
        EXPECT_EQ(r.err.find(" Linux") != std::string::npos, c.server) << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
        EXPECT_EQ(count(r.err, "\n"), 1u);
    }
    EXPECT_EQ(read_bytes(io / u"inventory.db"), sqlite);
}

// A reader that goes away (`| more` closed): --read ends quietly with status 0, as a filter.
TEST_F(Read, ABrokenOutputPipeEndsTheReadQuietly) {
    // 400 runs give far more output than the pipe holds, so the program is still writing when the
    // reader goes away.
    std::string many;
    for (int i = 0; i < 400; ++i) many += read_bytes(report);
    ASSERT_TRUE(test::write_bytes(io / u"many.txt", many));
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, &sa, 0));
    // The child must not inherit the reading end. If it held a copy, closing ours would not break
    // the pipe and its writes would block instead of failing.
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    const HANDLE err = CreateFileW(wide(io / u"err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &sa, CREATE_ALWAYS, 0, nullptr);
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(wide(test::module_folder() + u"\\..\\..\\kadmar.exe").c_str(), MAX_PATH, full,
                     nullptr);
    // Kept in a non-const string because CreateProcessW may write to its command line argument.
    std::wstring cmd =
        L"\"" + std::wstring(full) + L"\" --read \"" + wide(io / u"many.txt") + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writer;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // Handle inheritance has to be on, or the output and error handles in si would mean nothing in
    // the child.
    ASSERT_TRUE(CreateProcessW(full, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               wide(io.path()).c_str(), &si, &pi));
    // Our copy of the writing end is closed so that the read below ends if the child exits without
    // output, rather than waiting forever.
    CloseHandle(writer);
    char first[256];
    DWORD got = 0;
    // Waits for the first bytes, which shows that the program has begun writing before the pipe is
    // broken.
    EXPECT_TRUE(ReadFile(reader, first, sizeof first, &got, nullptr));
    CloseHandle(reader);  // the reader goes away while the program still writes
    // Starts as a value other than 0, so a process that hangs for two minutes and is terminated
    // cannot pass for a quiet end.
    DWORD exit = 0xFFFFFFFF;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &exit);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(err);
    EXPECT_EQ(exit, 0u);
    EXPECT_EQ(read_bytes(io / u"err.txt"), "");
}

// --stamp read back; --batch --format jsonl writes the record and leaves the folder alone; the
// workbook.
TEST_F(Read, StampRecordAndWorkbook) {
    TempFolder stamped, untouched;
    const Result s = run_kadmar({u"--batch", u"--folder", stamped.path(), u"--stamp"}, io);
    ASSERT_EQ(s.exit, 0u) << s.err;
    const Result r = run_kadmar({u"--read", stamped / u"Informations.txt"}, io);
    const auto at = r.out.find("\"stamped_at\":\"");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string stamp = r.out.substr(at + 14, 25);
    EXPECT_EQ(stamp.size(), 25u);
    EXPECT_EQ(stamp[10], 'T') << stamp;
    EXPECT_TRUE(stamp[19] == '+' || stamp[19] == '-') << stamp;
    const std::string line = read_bytes(stamped / u"Informations.txt");
    EXPECT_NE(line.find(cp1251_bytes(u" Дата отчета: ") + stamp + "\r\n"), std::string::npos);

    const Result record =
        run_kadmar({u"--batch", u"--folder", untouched.path(), u"--format", u"jsonl"}, io);
    EXPECT_EQ(record.exit, 0u) << record.err;
    EXPECT_TRUE(record.out.starts_with("{\"run\":1,\"line\":1,")) << record.out;
    EXPECT_EQ(GetFileAttributesW(wide(untouched / u"Informations.txt").c_str()),
              INVALID_FILE_ATTRIBUTES);

    // A workbook: a zip whose sheets hold the run.
    const Result xlsx = run_kadmar({u"--read", report, u"--format", u"xlsx"}, io);
    EXPECT_EQ(xlsx.exit, 0u) << xlsx.err;
    EXPECT_TRUE(xlsx.out.starts_with("PK\x03\x04")) << xlsx.out.substr(0, 16);
    EXPECT_NE(xlsx.out.find("xl/worksheets/sheet1.xml"), std::string::npos);
}

}  // namespace

// -o FILE: the bytes standard output would get, whatever the shell, put over the old file only
// when the run did its work; otherwise the old file stays and nothing is left beside it.
TEST_F(Read, OutputFileReplacedWholeOrNotAtAll) {
    const Text page = io / u"inventory.html";
    const Result want = run_kadmar({u"--read", report, u"--format", u"html"}, io);
    ASSERT_EQ(want.exit, 0u) << want.err;
    struct Case {
        std::vector<Text> args;
        DWORD exit;
        bool replaced;
    } cases[] = {
        {{u"--read", report, u"--format", u"html", u"-o", page}, 0, true},
        {{u"--read", report, u"--format", u"html", u"--output", page}, 0, true},
        {{u"--read", report, io / u"missing.txt", u"--format", u"html", u"-o", page}, 2, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test::write_bytes(page, "old page"));
        const Result r = run_kadmar(c.args, io);
        SCOPED_TRACE(to_utf8(c.args.back()) + "|" + r.err);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::read_bytes(page), c.replaced ? want.out : std::string("old page"));
        WIN32_FIND_DATAW found{};
        const HANDLE left = FindFirstFileW(wide(io / u".inventory.html.*").c_str(), &found);
        EXPECT_EQ(left, INVALID_HANDLE_VALUE) << "a temporary file is left";
        if (left != INVALID_HANDLE_VALUE) FindClose(left);
    }
}

}  // namespace kadmar
