#include "base/host_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "base/host.h"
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
    ASSERT_TRUE(host.append_line(path, u" ИНН: 77").ok);
    ASSERT_TRUE(host.append_line(path, u"a\u4E2Db").ok);  // not in the code page: "?"
    ASSERT_TRUE(host.append_line(path, u"").ok);
    EXPECT_EQ(test::read_file(to_utf8(path)), " \xC8\xCD\xCD: 77\r\na?b\r\n\r\n");
    EXPECT_TRUE(host.file_exists(path));
}

TEST(LinuxHost, WriteFailuresAreReportedWithTheOsReason) {
    TempDir dir;
    Host& host = system_host();
    fs::create_directory(dir.path / "folder");  // a folder where the file should be
    ::mkfifo((dir.path / "fifo").c_str(), 0600);
    ::symlink("/dev/null", (dir.path / "device").c_str());
    struct Case {
        Text path;
        Text reason;
    } cases[] = {
        {dir.file("folder"), u"Is a directory"},
        {dir.file("missing/Informations.txt"), u"No such file or directory"},
        {dir.file("fifo"), u"No such device or address"},  // no reader: refused, not waited for
        {dir.file("device"), u"Not a regular file"},
    };
    for (const auto& c : cases) {
        // The check before a run says what the write would say.
        const Written check = host.can_append(c.path);
        EXPECT_FALSE(check.ok) << test::utf8(c.path);
        EXPECT_EQ(check.reason, c.reason) << test::utf8(c.path);
        const Written w = host.append_line(c.path, u"x");
        EXPECT_FALSE(w.ok) << test::utf8(c.path);
        EXPECT_EQ(w.reason, c.reason) << test::utf8(c.path);
        EXPECT_FALSE(host.file_exists(c.path)) << test::utf8(c.path);  // it was not created
    }
    // It opens, and only the write fails: a failure the check cannot see, as a full disk.
    EXPECT_FALSE(host.append_line(u"/proc/version", u"x").ok);
}

// The check creates nothing and changes no file: a new file in a folder that takes it, and an
// existing one that opens for appending, pass; a folder this user cannot write does not.
TEST(LinuxHost, TheCheckBeforeARunCreatesAndChangesNothing) {
    TempDir dir;
    Host& host = system_host();
    const Text fresh = dir.file("Informations.txt");
    EXPECT_TRUE(host.can_append(fresh).ok);
    EXPECT_FALSE(fs::exists(dir.path / "Informations.txt"));
    ASSERT_TRUE(host.append_line(fresh, u"one").ok);
    EXPECT_TRUE(host.can_append(fresh).ok);
    EXPECT_EQ(test::read_file(to_utf8(fresh)), "one\r\n");
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder";
    fs::create_directory(dir.path / "closed");
    fs::permissions(dir.path / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(host.can_append(dir.file("closed/Informations.txt")).reason, u"Permission denied");
    EXPECT_FALSE(fs::exists(dir.path / "closed" / "Informations.txt"));
}

// A FIFO with a reader opens, but is no file: nothing reaches the reader, nothing blocks.
TEST(LinuxHost, AFifoWithAReaderGetsNothing) {
    TempDir dir;
    const std::string fifo = (dir.path / "Informations.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Written w = system_host().append_line(from_native(fifo), u"line");
    EXPECT_EQ(w.reason, u"Not a regular file");
    const LockResult lock =
        system_host().lock_report(from_native(fifo), std::chrono::seconds(5), nullptr);
    EXPECT_EQ(lock.state, LockResult::State::NoFile);
    char buf[8];
    EXPECT_EQ(::read(reader, buf, sizeof buf), 0);  // end of file: the writer came and went
    ::close(reader);
}

// A write the file cannot take whole (here a file size limit, as a full disk does) leaves the
// file as it was before the line.
// On a handle of its own, and through the lock's handle (which then lets the lock go): a write cut
// short is taken back, and the next write goes on where the file ended.
TEST(LinuxHost, AWriteCutShortIsTakenBack) {
    for (const bool through_lock : {false, true}) {
        TempDir dir;
        Host& host = system_host();
        const Text path = dir.file("Informations.txt");
        auto append = [&](std::string_view bytes) {
            if (!through_lock) return host.append(path, bytes);
            LockResult lock = host.lock_report(path, std::chrono::milliseconds(0), nullptr);
            EXPECT_EQ(lock.state, LockResult::State::Held);
            if (!lock.lock) return Written{false, u"no lock"};
            const auto w = lock.lock->append_and_release(bytes);
            EXPECT_TRUE(w.has_value());
            // Let go already, while the object still lives.
            EXPECT_EQ(host.lock_report(path, std::chrono::milliseconds(0), nullptr).state,
                      LockResult::State::Held);
            return w.value_or(Written{false, u"not through the lock"});
        };
        const char* how = through_lock ? "through the lock" : "own handle";
        ASSERT_TRUE(append(std::string(98, 'a') + "\r\n").ok) << how;  // 100 bytes
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        struct sigaction ignore {
        }, before{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &before);
        rlimit small = old;
        small.rlim_cur = 150;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const Written w = append(std::string(98, 'b') + "\r\n");
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::sigaction(SIGXFSZ, &before, nullptr);
        EXPECT_FALSE(w.ok) << how;
        EXPECT_EQ(w.reason, u"File too large") << how;
        EXPECT_EQ(test::read_file(to_native(path)), std::string(98, 'a') + "\r\n") << how;
        ASSERT_TRUE(append("next\r\n").ok) << how;
        EXPECT_EQ(test::read_file(to_native(path)), std::string(98, 'a') + "\r\nnext\r\n") << how;
    }
}

// Two holders of the report's lock, as two runs: the second waits its time and gives up; the
// first one's lines are written meanwhile; once it lets go, the second gets the lock at once.
TEST(LinuxHost, TheReportLockIsHeldByOneRunAtATime) {
    TempDir dir;
    Host& host = system_host();
    const Text path = dir.file("Informations.txt");
    LockResult first = host.lock_report(path, std::chrono::milliseconds(0), nullptr);
    ASSERT_EQ(first.state, LockResult::State::Held);
    ASSERT_TRUE(host.append_line(path, u"first's line").ok);
    int tries = 0;
    const auto start = std::chrono::steady_clock::now();
    const LockResult second =
        host.lock_report(path, std::chrono::milliseconds(300), [&] { ++tries; });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(second.state, LockResult::State::TimedOut);
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_GT(tries, 1);
    first.lock.reset();
    EXPECT_EQ(host.lock_report(path, std::chrono::milliseconds(0), nullptr).state,
              LockResult::State::Held);
    EXPECT_EQ(test::read_file(to_native(path)), "first's line\r\n");  // the lock wrote nothing
}

TEST(LinuxHost, NoLockWhereNoFileCanBe) {
    TempDir dir;
    const auto got = system_host().lock_report(dir.file("missing/Informations.txt"),
                                               std::chrono::seconds(5), nullptr);
    EXPECT_EQ(got.state, LockResult::State::NoFile);
    EXPECT_EQ(got.reason, u"No such file or directory");
}

// A shared folder (writable by group or others, sticky or not) where another user has put a
// link in the report's place: root's run follows it only when the link is root's or the folder
// owner's, so it never appends to a file the link's owner chose nor creates one where the link
// points. The kernel's own rule is off here (fs.protected_symlinks = 0 on many machines) or on: the
// same.
TEST(LinuxHost, LinksInASharedFolderAreFollowedOnlyForTheirOwnUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give links and folders other owners";
    constexpr uid_t kRoot = 0, kOther = 65534, kOwner = 65533;
    constexpr char16_t kPlanted[] = u"Symbolic link of another user in a shared folder";
    enum Target { RootsSecret, OthersFile, NewFile };
    struct Case {
        const char* name;
        mode_t folder_mode;
        uid_t folder_owner, link_owner;
        Target target;
        bool followed;
    } cases[] = {
        {"another user's link to root's 0600 file", 01777, kRoot, kOther, RootsSecret, false},
        {"another user's link to a third user's file", 01777, kRoot, kOther, OthersFile, false},
        {"another user's link to where a file would be made", 01777, kRoot, kOther, NewFile, false},
        {"a link not the folder owner's", 01777, kOwner, kOther, RootsSecret, false},
        {"root's own link", 01777, kRoot, kRoot, NewFile, true},
        {"the folder owner's link", 01777, kOwner, kOwner, OthersFile, true},
        {"not sticky, writable by others", 0777, kRoot, kOther, NewFile, false},
        {"writable by the group only", 0775, kRoot, kOther, RootsSecret, false},
        {"sticky, writable by the group only", 01775, kRoot, kOther, NewFile, false},
        {"the folder owner's link, group-writable", 0775, kOwner, kOwner, OthersFile, true},
        {"only its owner writes the folder: any link", 0755, kRoot, kOther, OthersFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path shared = dir.path / "shared", elsewhere = dir.path / "elsewhere";
        fs::create_directory(shared);
        fs::create_directory(elsewhere);
        ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
        const fs::path target = elsewhere / "target";
        if (c.target != NewFile) {
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "mine\n", 5), 5);
            ::close(fd);
            if (c.target == OthersFile) {
                ASSERT_EQ(::chown(target.c_str(), kOwner, kOwner), 0);
            }
        }
        const fs::path report = shared / "Informations.txt";
        ASSERT_EQ(::symlink(target.c_str(), report.c_str()), 0);
        ASSERT_EQ(::lchown(report.c_str(), c.link_owner, c.link_owner), 0);

        const Text path = from_native(report.string());
        const LockResult lock = system_host().lock_report(path, std::chrono::seconds(1), nullptr);
        const Written w = system_host().append_line(path, u"line");
        const std::string before = c.target == NewFile ? "" : "mine\n";
        if (c.followed) {
            EXPECT_EQ(lock.state, LockResult::State::Held);
            EXPECT_TRUE(w.ok) << test::utf8(w.reason);
            EXPECT_EQ(test::read_file(target.string()), before + "line\r\n");
            EXPECT_TRUE(system_host().file_exists(path));
        } else {
            EXPECT_FALSE(system_host().file_exists(path));  // --tell says no report was made
            EXPECT_EQ(lock.state, LockResult::State::NoFile);
            EXPECT_EQ(lock.reason, kPlanted);
            EXPECT_FALSE(w.ok);
            EXPECT_EQ(w.reason, kPlanted);
            EXPECT_EQ(fs::exists(target), c.target != NewFile);  // nothing made through it
            if (c.target != NewFile) {
                EXPECT_EQ(test::read_file(target.string()), before);
            }
        }
    }
}

// A new report in a shared folder is the running user's file, made 0666 less the umask, and its
// later lines go to it as to any file.
TEST(LinuxHost, ANewReportInASharedFolderIsMadeWithTheUmask) {
    TempDir dir;
    const fs::path shared = dir.path / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const mode_t old = ::umask(022);
    const Text path = from_native((shared / "Informations.txt").string());
    const Written w = system_host().append_line(path, u"a");
    ::umask(old);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(system_host().append_line(path, u"b").ok);
    struct stat st {};
    ASSERT_EQ(::lstat((shared / "Informations.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(test::read_file((shared / "Informations.txt").string()), "a\r\nb\r\n");
}

// A path is bytes: a folder name in no character set of the locale is written to as given, and
// a path longer than PATH_MAX still reaches its file.
TEST(LinuxHost, PathsAreTheirBytes) {
    TempDir dir;
    const std::string latin1 = (dir.path / "caf\xE9").string();
    const std::string lookalike = (dir.path / "caf\xEF\xBF\xBD").string();
    fs::create_directory(latin1);
    fs::create_directory(lookalike);
    const Text path = from_native(latin1 + "/Informations.txt");
    ASSERT_TRUE(system_host().append_line(path, u"x").ok);
    EXPECT_EQ(test::read_file(latin1 + "/Informations.txt"), "x\r\n");
    EXPECT_FALSE(fs::exists(lookalike + "/Informations.txt"));
    EXPECT_TRUE(system_host().file_exists(path));

    // 20 folders of 250 bytes: 5000 bytes and more, made and removed one level at a time.
    const std::string name(250, 'd');
    int fd = ::open(dir.path.c_str(), O_PATH | O_DIRECTORY);
    std::string deep = dir.path.string();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
        deep += "/" + name;
    }
    ::close(fd);
    ASSERT_GT(deep.size(), std::size_t{PATH_MAX});
    const Text file = from_native(deep + "//Informations.txt");
    EXPECT_FALSE(system_host().file_exists(file));
    const LockResult lock = system_host().lock_report(file, std::chrono::seconds(1), nullptr);
    EXPECT_EQ(lock.state, LockResult::State::Held);
    EXPECT_TRUE(system_host().append_line(file, u"deep").ok);
    EXPECT_TRUE(system_host().file_exists(file));
    const Written missing =
        system_host().append_line(from_native(deep + "/no/Informations.txt"), u"x");
    EXPECT_EQ(missing.reason, u"No such file or directory");
    // Read back and clear up from the inside out.
    std::string rel = name;
    for (int i = 1; i < 20; ++i) rel += "/" + name;
    const int top = ::open(dir.path.c_str(), O_PATH | O_DIRECTORY);
    std::vector<int> levels{top};
    for (int i = 0; i < 20; ++i)
        levels.push_back(::openat(levels.back(), name.c_str(), O_PATH | O_DIRECTORY));
    const int in = ::openat(levels.back(), "Informations.txt", O_RDONLY);
    char buf[16] = {};
    EXPECT_EQ(::read(in, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "deep\r\n");
    ::close(in);
    ::unlinkat(levels.back(), "Informations.txt", 0);
    for (int i = 20; i > 0; --i) {
        ::unlinkat(levels[i - 1], name.c_str(), AT_REMOVEDIR);
        ::close(levels[i]);
    }
    ::close(top);
}

// Native strings follow the locale's character set; the C locale counts as UTF-8.
TEST(NativeStrings, FollowTheLocalesCharacterSet) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    struct Case {
        const char* locale;
        std::string bytes;
        Text text;
    } cases[] = {
        {"C", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", u"Папка"},
        {"C", "caf\xE9", u"caf\xDCE9"},
        {"ru_RU.UTF-8", "caf\xE9/\xD0\xAF", u"caf\xDCE9/Я"},
        {"ru_RU.KOI8-R", "\xF0\xC1\xD0\xCB\xC1", u"Папка"},
        {"ru_RU.KOI8-R", "\xFF\x80", u"\u042A\u2500"},  // every byte is a character there
    };
    for (const auto& c : cases) {
        if (std::setlocale(LC_CTYPE, c.locale) == nullptr) {
            std::printf("skipped %s: the locale is not generated\n", c.locale);
            continue;
        }
        EXPECT_EQ(from_native(c.bytes), c.text) << c.locale << " " << c.bytes;
        EXPECT_EQ(to_native(c.text), c.bytes) << c.locale << " " << c.bytes;
    }
    if (std::setlocale(LC_CTYPE, "ru_RU.KOI8-R") != nullptr) {
        EXPECT_EQ(to_native(u"€ ok"), "? ok");      // KOI8-R has no euro sign
        EXPECT_EQ(to_native(u"x\xDCE9"), "x\xE9");  // a kept byte goes back as it came
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(LinuxHost, LongLinesFromTwoWritersNeverInterleave) {
    TempDir dir;
    const Text path = dir.file("Informations.txt");
    auto writer = [&](char16_t mark) {
        const Text line(100000, mark);
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(system_host().append_line(path, line).ok);
    };
    std::thread a(writer, u'a'), b(writer, u'b');
    a.join();
    b.join();
    std::istringstream in(test::read_file(to_utf8(path)));
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        ASSERT_EQ(line.size(), 100001u);
        EXPECT_EQ(line.find_first_not_of(line[0]), 100000u);  // one mark, then the CR
    }
    EXPECT_EQ(lines, 40);
}

TEST(LinuxHost, EnvironmentNamesIgnoreCase) {
    ::setenv("KADMAR_Test_Var", "значение", 1);
    EXPECT_EQ(system_host().env(u"kadmar_test_var"), u"значение");
    EXPECT_EQ(system_host().env(u"KADMAR_TEST_VAR"), u"значение");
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
