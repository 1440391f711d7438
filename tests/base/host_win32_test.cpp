#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/host.h"
#include "tests/support/win32_temp.h"

namespace kadmar {
namespace {

using test::read_bytes;
using test::TempFolder;
using test::wide;

Host& host() {
    return system_host();
}

TEST(Win32Host, AppendsLinesInCodePage1251WithCrLf) {
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nullopt: no file yet
        Text line;
        std::string after;
    } cases[] = {
        {"creates the file", std::nullopt, u" ИНН: 7701", " \xC8\xCD\xCD: 7701\r\n"},
        {"appends after the last byte", "abc", u"Ёё", "abc\xA8\xB8\r\n"},
        {"a blank", std::nullopt, u" ", " \r\n"},
        {"a line break inside stays", std::nullopt, u"a\r\nб", "a\r\n\xE1\r\n"},
        {"a character the code page lacks", std::nullopt, u"x\u4E2Dy", "x?y\r\n"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const Text file = dir / u"Informations.txt";
        if (c.before) {
            ASSERT_TRUE(test::write_bytes(file, *c.before));
        }
        EXPECT_TRUE(host().append_line(file, c.line)) << c.what;
        EXPECT_EQ(read_bytes(file), c.after) << c.what;
    }
}

// Whatever the system's ANSI code page (1252 when the suite runs under en_US), the bytes are
// Windows-1251, which the Linux machines sharing the file write too.
TEST(Win32Host, ReportIsWindows1251OnEveryCodePage) {
    if (const char* want = std::getenv("KADMAR_EXPECT_ACP")) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(want)));
    }
    std::printf("ANSI code page %u\n", GetACP());
    TempFolder dir;
    const Text file = dir / u"Informations.txt";
    ASSERT_TRUE(host().append_line(file, u" ИНН: Ёё №€ é").ok);
    EXPECT_EQ(read_bytes(file), " \xC8\xCD\xCD: \xA8\xB8 \xB9\x88 ?\r\n");
}

TEST(Win32Host, FailedWritesGiveTheSystemsReasonAndCreateNothing) {
    TempFolder dir;
    const Text missing_dir = dir / u"нет такой папки";
    const Written missing = host().append_line(missing_dir + u"\\Informations.txt", u"line");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.reason, test::os_text(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(wide(missing_dir).c_str()), INVALID_FILE_ATTRIBUTES);

    // The path of a folder is no file to append to.
    const Text folder = dir / u"Informations.txt";
    ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
    const Written on_folder = host().append_line(folder, u"line");
    EXPECT_FALSE(on_folder.ok);
    EXPECT_EQ(on_folder.reason, test::os_text(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(on_folder.reason.empty());
    EXPECT_FALSE(on_folder.reason.ends_with(u".") || on_folder.reason.ends_with(u"\n"));

    // A device is no file: not even opened, neither written nor locked, and nothing waits on it.
    EXPECT_EQ(host().append_line(u"NUL", u"line").reason, u"a device, not a file");
    EXPECT_EQ(host().append_line(dir / u"com1.txt", u"line").reason, u"a device, not a file");
    EXPECT_EQ(host().lock_report(u"NUL", std::chrono::seconds(5), nullptr).state,
              LockResult::State::NoFile);
}

// Two holders of the report's lock, as two runs: the second waits its time and gives up, while
// lines are still appended and the file can be read; once the first lets go, the second gets it.
TEST(Win32Host, TheReportLockIsHeldByOneRunAtATime) {
    TempFolder dir;
    const Text file = dir / u"Informations.txt";
    LockResult first = host().lock_report(file, std::chrono::milliseconds(0), nullptr);
    ASSERT_EQ(first.state, LockResult::State::Held);
    int tries = 0;
    const DWORD start = GetTickCount();
    const LockResult second =
        host().lock_report(file, std::chrono::milliseconds(300), [&] { ++tries; });
    const DWORD waited = GetTickCount() - start;
    EXPECT_EQ(second.state, LockResult::State::TimedOut);
    EXPECT_GE(waited, 250u);
    EXPECT_LT(waited, 5000u);
    EXPECT_GT(tries, 1);
    ASSERT_TRUE(host().append_line(file, u"while locked").ok);
    // The lock's handle appends (so that Wine's lock holds between its servers): a reader that
    // shares writing, as --read does, gets in.
    HANDLE reader =
        CreateFileW(wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    char buf[32] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(reader, buf, sizeof buf, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), "while locked\r\n");
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    first.lock.reset();
    EXPECT_EQ(host().lock_report(file, std::chrono::milliseconds(0), nullptr).state,
              LockResult::State::Held);
    const LockResult none =
        host().lock_report(dir / u"нет\\Informations.txt", std::chrono::seconds(5), nullptr);
    EXPECT_EQ(none.state, LockResult::State::NoFile);
}

TEST(Win32Host, FileHeldWithoutSharingFailsThenWorksOnceReleased) {
    TempFolder dir;
    const Text file = dir / u"Informations.txt";
    ASSERT_TRUE(host().append_line(file, u"one"));
    HANDLE held =
        CreateFileW(wide(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(host().append_line(file, u"two"));
    CloseHandle(held);
    EXPECT_TRUE(host().append_line(file, u"three"));
    EXPECT_EQ(read_bytes(file), "one\r\nthree\r\n");

    // A reader that shares writing, as a viewer does, does not stand in the way.
    HANDLE shared =
        CreateFileW(wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(host().append_line(file, u"four"));
    CloseHandle(shared);
    EXPECT_EQ(read_bytes(file), "one\r\nthree\r\nfour\r\n");
}

TEST(Win32Host, FileExistsOnlyForFiles) {
    TempFolder dir;
    const Text file = dir / u"Informations.txt";
    EXPECT_FALSE(host().file_exists(file));
    ASSERT_TRUE(test::write_bytes(file, ""));
    EXPECT_TRUE(host().file_exists(file));
    EXPECT_FALSE(host().file_exists(dir.path()));
}

TEST(Win32Host, EnvironmentNamesIgnoreCase) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"KadmarTestValue", L"Значение"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"KadmarTestEmpty", L""));
    EXPECT_EQ(host().env(u"KADMARTESTVALUE"), u"Значение");
    EXPECT_EQ(host().env(u"kadmartestvalue"), u"Значение");
    EXPECT_EQ(host().env(u"KadmarTestEmpty"), u"");
    EXPECT_EQ(host().env(u"KadmarTestUnset"), u"");
    SetEnvironmentVariableW(L"KadmarTestValue", nullptr);
    SetEnvironmentVariableW(L"KadmarTestEmpty", nullptr);
}

TEST(Win32Host, ProgramFolderHoldsTheRunningProgram) {
    const Text folder = host().program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), u'\\');
    EXPECT_TRUE(host().file_exists(folder + u"\\kadmar_facts_tests.exe"));
    EXPECT_EQ(host().path_separator(), u'\\');
}

// The probe stands in for Notepad and writes the command line it was given beside itself.
TEST(Win32Host, OpenReportQuotesBothPaths) {
    TempFolder dir;
    const Text windows = dir / u"Win Dir";
    ASSERT_TRUE(CreateDirectoryW(wide(windows).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(wide(windows + u"\\System32").c_str(), nullptr));
    const Text notepad = windows + u"\\System32\\notepad.exe";
    const Text probe = test::module_folder() + u"\\kadmar_cmdline_probe.exe";
    ASSERT_TRUE(CopyFileW(wide(probe).c_str(), wide(notepad).c_str(), FALSE));
    const Text report = dir / u"Мои отчёты\\Informations.txt";

    host().open_report(windows, report);

    const Text written = windows + u"\\System32\\cmdline.txt";
    for (int i = 0; i < 300 && !host().file_exists(written); ++i) Sleep(100);
    EXPECT_EQ(from_utf8(read_bytes(written)), u"\"" + notepad + u"\" \"" + report + u"\"");
}

}  // namespace
}  // namespace kadmar
