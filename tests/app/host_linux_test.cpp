/*
 * Runs the real system_host() against the file system, environment and process it finds, with no
 * fakes in between. The append tests each write into a temporary folder of their own and read the
 * raw bytes back, which pins down encoding, line ends and whole-line writes. The other tests
 * compare the host's answers with what the C library and /proc say.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "app/host.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace kadmar {
namespace {

namespace fs = std::filesystem;

struct TempDir : test::TempDir {
    TempDir() : test::TempDir("kadmar-host") {}
    Text file(const char* name) const { return from_utf8((path / name).string()); }
};

TEST(LinuxHost, AppendsWindows1251LinesWithCrLf) {
    TempDir dir;
    Host& host = system_host();
    const Text path = dir.file("Informations.txt");
    ASSERT_TRUE(host.append_line(path, u" ИНН: 77"));
    ASSERT_TRUE(host.append_line(path, u"a\u4E2Db"));  // not in the code page: "?"
    ASSERT_TRUE(host.append_line(path, u""));
    // In Windows-1251 И is C8 and Н is CD. The empty line contributes just its CR LF, hence the
    // two pairs at the end.
    EXPECT_EQ(test::read_file(to_utf8(path)), " \xC8\xCD\xCD: 77\r\na?b\r\n\r\n");
    EXPECT_TRUE(host.file_exists(path));
}

TEST(LinuxHost, WriteFailuresAreReported) {
    TempDir dir;
    Host& host = system_host();
    fs::create_directory(dir.path / "Informations.txt");  // a folder where the file should be
    EXPECT_FALSE(host.append_line(dir.file("Informations.txt"), u"x"));
    // A folder of that name does not count as an existing file.
    EXPECT_FALSE(host.file_exists(dir.file("Informations.txt")));
    // The parent folder is absent, and append_line must fail rather than create it.
    EXPECT_FALSE(host.append_line(dir.file("missing/Informations.txt"), u"x"));
    EXPECT_FALSE(host.file_exists(dir.file("missing/Informations.txt")));
    EXPECT_FALSE(host.append_line(u"/proc/version", u"x"));
}

TEST(LinuxHost, LongLinesFromTwoWritersNeverInterleave) {
    TempDir dir;
    const Text path = dir.file("Informations.txt");
    auto writer = [&](char16_t mark) {
        // Every character is one byte in the code page, so a line is 100000 bytes plus CR LF. If
        // it went out in several writes, the other thread could get in between.
        const Text line(100000, mark);
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(system_host().append_line(path, line));
    };
    std::thread a(writer, u'a'), b(writer, u'b');
    a.join();
    b.join();
    std::istringstream in(test::read_file(to_utf8(path)));
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        // getline drops the LF but keeps the CR: 100000 + 1.
        ASSERT_EQ(line.size(), 100001u);
        EXPECT_EQ(line.find_first_not_of(line[0]), 100000u);  // one mark, then the CR
    }
    // Two writers with 20 lines each; a failed append ends its writer early and shows up here too.
    EXPECT_EQ(lines, 40);
}

TEST(LinuxHost, EnvironmentNamesIgnoreCase) {
    ::setenv("KADMAR_Test_Var", "значение", 1);
    EXPECT_EQ(system_host().env(u"kadmar_test_var"), u"значение");
    EXPECT_EQ(system_host().env(u"KADMAR_TEST_VAR"), u"значение");
    // A mere prefix of the name must not match, and an unset variable reads as empty.
    EXPECT_EQ(system_host().env(u"KADMAR_TEST_VA"), u"");
    ::unsetenv("KADMAR_Test_Var");
}

TEST(LinuxHost, ProgramFolderHoldsTheExecutable) {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(to_utf8(system_host().program_folder()), exe.parent_path().string());
    EXPECT_EQ(system_host().path_separator(), u'/');
}

}  // namespace
}  // namespace kadmar
