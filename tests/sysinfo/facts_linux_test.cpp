// Linux facts: the parsing on small fixtures, then the readers against independent sources on
// this machine (findmnt, df, /proc/meminfo, uname, lscpu, xdpyinfo, a private CUPS server).
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "sysinfo/drives.h"
#include "sysinfo/drives_linux.h"
#include "sysinfo/memory.h"
#include "sysinfo/memory_linux.h"
#include "sysinfo/os_version.h"
#include "sysinfo/os_version_linux.h"
#include "sysinfo/printer_fonts.h"
#include "sysinfo/printer_fonts_linux.h"
#include "sysinfo/processor.h"
#include "sysinfo/processor_linux.h"
#include "sysinfo/screen.h"
#include "sysinfo/screen_linux.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

using test::utf8;

// Output of a fixed command line (no user input in it).
std::string output_of(const std::string& command) {
    std::string out;
    // A command that cannot be started gives an empty text, and the exit status is dropped, so
    // callers have to treat an empty result as "the tool showed nothing" and decide for themselves
    // whether to fail or skip.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        // Appends exactly the n bytes each read returned, so output longer than the buffer arrives
        // whole; a count of zero, at the end or on an error, ends the loop.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Cuts line feeds and spaces from the end only, so a tool's one-line answer can be compared as it
// is; leading blanks and tabs stay.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

TEST(LinuxMounts, OnlyWhatAUserCallsADrive) {
    using Drives = std::vector<std::pair<std::string, int>>;
    // Each case pairs a whole mount table with the drives expected from it. In the desktop table
    // /var/www shows a subfolder of the already listed 8:1 and is left out, while /home, also
    // mounted from a subfolder (/@home) but on a device of its own, stays. The writable tmpfs at
    // /mnt/ram counts, the read-only one at /mnt/sealed does not.
    struct Case {
        const char* what;
        std::string mountinfo;
        Drives drives;
    } const cases[] = {
        {"a desktop",
         "22 28 0:21 / /proc rw - proc proc rw\n"
         "23 28 0:22 / /sys rw - sysfs sysfs rw\n"
         "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
         "27 28 0:25 / /run rw - tmpfs tmpfs rw\n"
         "32 23 0:29 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
         "28 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
         "46 28 8:1 /srv/www /var/www rw - ext4 /dev/sda1 rw\n"
         "50 28 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
         "51 28 8:17 / /media/usb\\040stick rw shared:5 - vfat /dev/sdb1 rw\n"
         "52 28 11:0 / /run/media/u/DVD ro - iso9660 /dev/sr0 ro\n"
         "53 28 0:40 / /mnt/nfs rw - nfs4 server:/export rw\n"
         "54 28 0:41 / /mnt/share rw - cifs //server/share rw\n"
         "55 28 0:42 / /mnt/ram rw,nosuid - tmpfs ramdisk rw\n"
         "56 28 0:43 / /mnt/sealed ro - tmpfs tmpfs ro\n"
         "57 28 0:44 / /run/user/1000 rw - tmpfs tmpfs rw\n"
         "58 28 0:45 /@home /home rw - btrfs /dev/sda2 rw\n"
         "59 28 0:46 / /mnt/a\r\\012b rw - tmpfs tmpfs rw\n"  // CR is not escaped, LF is
         "broken line\n",
         {{"/", 2},
          {"/home", 2},
          {"/media/usb stick", 1},
          {"/mnt/a\r\nb", 5},
          {"/mnt/nfs", 3},
          {"/mnt/ram", 5},
          {"/mnt/share", 3},
          {"/run/media/u/DVD", 4}}},
        {"a container",
         "600 500 0:50 / / rw - overlay overlay rw,lowerdir=/l\n"
         "601 600 254:0 /docker/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
         "602 600 254:0 /docker/resolv.conf /etc/resolv.conf rw - ext4 /dev/vda rw\n",
         {{"/", 2}}},
    };
    for (const auto& c : cases) {
        // The callback stands in for the look at the real device, so the test needs no hardware.
        // It can only answer 4, 1 or 2: the 3 of the nfs4 and cifs rows and the 5 of the tmpfs
        // rows must therefore come from select_drives itself. 8:17 is the device number of the USB
        // stick's row.
        const auto drives = linux_drives::select_drives(
            linux_drives::parse_mountinfo(c.mountinfo), [](const linux_drives::Mount& m) {
                return m.fs_type == "iso9660" ? 4 : m.device == "8:17" ? 1 : 2;
            });
        // Comparing lists of pairs makes the order count as well: /home stands near the end of the
        // desktop table but is expected second, because the result is sorted by mount point.
        Drives got;
        for (const auto& d : drives) got.emplace_back(d.mount.mount_point, d.type);
        EXPECT_EQ(got, c.drives) << c.what;
    }
    // The second line has the " - " separator but only one field after it, so it is refused just
    // like a line with no separator at all.
    EXPECT_EQ(linux_drives::parse_mountinfo("broken line\n1 2 3 4 5 6 - x\n").size(), 0u);
}

TEST(LinuxMounts, SerialFromVolumeIdAndUdevNamesAndRecords) {
    // Which digits make the serial depends on the shape of the id: the 4-4 form uses all eight,
    // sixteen digits use the last eight (90ABCDEF), and the long dashed form uses the first group
    // (F81D4FAE). A date-like id gives none. The result is a signed 32-bit number, hence the casts
    // for values with the top bit set.
    struct Case {
        const char* id;
        std::optional<std::int32_t> serial;
    } cases[] = {
        {"ABCD-1234", static_cast<std::int32_t>(0xABCD1234u)},
        {"1234567890ABCDEF", static_cast<std::int32_t>(0x90ABCDEFu)},
        {"f81d4fae-7dec-11d0-a765-00a0c91e6bf6", static_cast<std::int32_t>(0xF81D4FAEu)},
        {"0000-0001", 1},
        {"2023-06-10-12-00-00-00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(linux_drives::serial_from_uuid(c.id), c.serial) << c.id;
    // Each \xHH stands for one byte: \x20 becomes the space and \x2f the slash.
    EXPECT_EQ(linux_drives::decode_udev_name("My\\x20Disk\\x2fA"), "My Disk/A");

    // ID_FS_TYPE_X comes before ID_FS_TYPE on purpose: a lookup that compared only the beginning
    // of the line would return "no" instead of "ntfs". The text ends without a line feed so that
    // the last property is tested at the very end of the input.
    const std::string record =
        "S:disk/by-uuid/1234\nI:7000\nE:ID_FS_TYPE_X=no\nE:ID_FS_TYPE=ntfs\n"
        "E:ID_FS_LABEL=Мой\nE:ID_FS_USAGE=filesystem";
    struct Record {
        const char* key;
        std::optional<std::string> value;
    } records[] = {
        {"ID_FS_TYPE", "ntfs"},
        {"ID_FS_LABEL", "Мой"},
        {"ID_FS_USAGE", "filesystem"},  // the last line, without its line feed
        {"ID_FS", std::nullopt},        // a prefix of a key is not the key
        {"disk/by-uuid/1234", std::nullopt},
    };
    for (const auto& r : records)
        EXPECT_EQ(linux_drives::udev_property(record, r.key), r.value) << r.key;
    // An empty record and a device that cannot be opened both mean "not known", not a failure.
    EXPECT_EQ(linux_drives::udev_property("", "ID_FS_TYPE"), std::nullopt);
    EXPECT_EQ(linux_drives::probe_volume("/nonexistent/device"), std::nullopt);
}

// The root has to answer with either value of the last argument, and a path that does not exist
// has to come back empty instead of with a figure of zero.
TEST(LinuxDrives, FreeSpaceInAChildProcess) {
    struct Case {
        const char* point;
        bool ask_here;
        bool answered;
    } cases[] = {
        {"/", false, true},
        {"/", true, true},
        {"/nonexistent/kadmar", true, false},
    };
    for (const auto& c : cases) {
        const auto got = linux_drives::free_space(c.point, std::chrono::seconds(3), c.ask_here);
        EXPECT_EQ(got.has_value(), c.answered) << c.point;
    }
}

TEST(LinuxDrives, MatchFindmnt) {
    // findmnt's view of every mount: target -> (fstype, source).
    std::map<std::string, std::pair<std::string, std::string>> findmnt;
    // Raw output (-r) writes blanks inside a field as \x20, so splitting each line at white space
    // below is sound even for a mount point with a space in its name; -n drops the heading.
    std::istringstream in(output_of("findmnt -rn -o TARGET,FSTYPE,SOURCE"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string target, type, source;
        f >> target >> type >> source;
        // Keyed by the decoded path, since read_drives gives real paths. Where two mounts share a
        // target, the later line replaces the earlier one.
        findmnt[linux_drives::decode_udev_name(target)] = {type, source};  // same \xHH escapes
    }
    ASSERT_FALSE(findmnt.empty()) << "findmnt gave nothing";

    const auto drives = read_drives();
    ASSERT_FALSE(drives.empty());
    std::vector<std::string> points;
    for (const auto& d : drives) {
        // Checked before the optionals are dereferenced below; a drive without one of these three
        // ends the test here.
        ASSERT_TRUE(d.letter && d.type && d.file_system);
        const std::string point = utf8(*d.letter);
        points.push_back(point);
        // This has to come before findmnt[point], which would quietly insert an empty entry for an
        // unknown mount point.
        ASSERT_TRUE(findmnt.count(point)) << point;
        const auto& [type, source] = findmnt[point];
        // fuseblk only says that a FUSE program serves a block device. The drive is expected to
        // show the type found on the device itself, so blkid is asked for it; where blkid shows
        // nothing, as it may without the rights to read the device, the type is left unchecked.
        if (type != "fuseblk") {
            EXPECT_EQ(utf8(*d.file_system), type) << point;
        } else if (const std::string on_device =
                       trimmed(output_of("blkid -o value -s TYPE '" + source + "' 2>/dev/null"));
                   !on_device.empty()) {
            EXPECT_EQ(utf8(*d.file_system), on_device) << point;  // what FUSE serves
        }
        // rfind with position 0 can match only at the start, so a result other than 0 means the
        // path does not begin with this text.
        EXPECT_NE(point.rfind("/proc", 0), 0u);
        EXPECT_NE(point.rfind("/sys", 0), 0u);
        EXPECT_NE(point, "/dev/shm");
    }
    // The order is checked first because adjacent_find sees only neighbours: in a sorted list
    // equal mount points stand side by side, so the two lines together prove there are no
    // duplicates.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
    EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end());
    // In a chroot the root is no mount point, and neither findmnt nor a run lists it.
    if (!findmnt.count("/")) GTEST_SKIP() << "the root is no mount point here (a chroot)";
    const auto root = std::find(points.begin(), points.end(), "/");
    ASSERT_NE(root, points.end());
    // points got one entry for each drive in the same order, so an index found in points is valid
    // for drives too.
    EXPECT_EQ(*drives[static_cast<std::size_t>(root - points.begin())].type, 2);
    // Mounts made for this test (tests/sysinfo/drives_lab.sh) are RAM disks here.
    if (const char* lab = std::getenv("KADMAR_LAB_DRIVES")) {
        // The variable holds mount points joined by colons, for example /a:/b; each of them must
        // be among the drives.
        std::istringstream want(lab);
        for (std::string point; std::getline(want, point, ':');) {
            const auto at = std::find(points.begin(), points.end(), point);
            ASSERT_NE(at, points.end()) << point;
            EXPECT_EQ(*drives[static_cast<std::size_t>(at - points.begin())].type, 5) << point;
        }
    }
}

// df's figure for the space free to this user on the file system mounted at `point`.
std::optional<double> df_free(const std::string& point) {
    // Quotes the path for the shell. Inside single quotes only the quote itself is special, so it
    // is closed, escaped and opened again: a'b becomes 'a'\''b'.
    std::string quoted = "'";
    for (const char c : point) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    // timeout keeps a mount that hangs from hanging the test, and tail drops df's heading so that
    // only the figure is left.
    const std::string out = trimmed(
        output_of("timeout 10 df -B1 --output=avail -- " + quoted + " 2>/dev/null | tail -n 1"));
    // Anything but digits and blanks, such as a dash or the heading alone, is no figure. This also
    // keeps stod from throwing on such text.
    if (out.empty() || out.find_first_not_of("0123456789 ") != std::string::npos)
        return std::nullopt;
    return std::stod(out);
}

TEST(LinuxDrives, EachDrivesFreeSpaceIsDfsForItsMount) {
    // Others write meanwhile: the two figures may differ by a few MB, and a pair further apart
    // is read again. A wrong field (the blocks free to root) or block size, or another drive's
    // figure, stays far off.
    constexpr double kSlack = 4 << 20;
    const auto drives = read_drives();
    int compared = 0;
    for (const auto& d : drives) {
        const std::string point = utf8(*d.letter);
        if (point == "/") {
            EXPECT_TRUE(d.free_bytes) << "the root answers";
        }
        if (!d.free_bytes) continue;  // a network drive whose server is gone
        std::optional<double> ours = static_cast<double>(*d.free_bytes), df = df_free(point);
        // Up to three new pairs are read, and a missing df figure counts as a mismatch too. The
        // condition may dereference ours each time because the loop is left as soon as a new read
        // has none.
        for (int again = 0; again < 3 && !(df && std::abs(*ours - *df) <= kSlack); ++again) {
            ours.reset();
            // The whole list is read again and matched by mount point, since drives may come and
            // go between two reads and an old index could then name another drive.
            for (const auto& r : read_drives())
                if (r.letter == d.letter && r.free_bytes) ours = static_cast<double>(*r.free_bytes);
            df = df_free(point);
            if (!ours) break;
        }
        // A drive that disappeared during the repeats, or for which df never gave a figure, fails
        // here instead of being skipped.
        ASSERT_TRUE(ours && df) << point;
        EXPECT_NEAR(*ours, *df, kSlack) << point;
        ++compared;
    }
    // Drives without a figure are skipped above, so without this line the test would pass having
    // compared nothing.
    EXPECT_GE(compared, 1);
}

TEST(LinuxMemory, MeminfoWithFallbacks) {
    // Expected values are bytes, the input is kB: 1000 kB is 1,024,000. Without MemAvailable the
    // estimate is free + buffers + cached + reclaimable - shared, here 100 + 10 + 200 + 40 - 50 =
    // 300 kB, or 307,200. A MemAvailable of zero or above the total is not believed, and the same
    // sum then has only MemFree to count: 100 kB, or 102,400.
    struct Case {
        const char* what;
        std::string meminfo;
        std::optional<std::uint64_t> total, available;
    } cases[] = {
        {"both fields", "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 600 kB\n", 1024000,
         614400},
        {"no MemAvailable",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 10 kB\nCached: 200 kB\n"
         "SReclaimable: 40 kB\nShmem: 50 kB\n",
         1024000, 307200},
        {"MemAvailable above the total",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 5000 kB\n", 1024000, 102400},
        {"MemAvailable zero", "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 0 kB\n", 1024000,
         102400},
        {"above 4 GiB", "MemTotal: 67108864 kB\nMemAvailable: 33554432 kB\n", 1ULL << 36,
         1ULL << 35},
        {"nothing readable", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = physical_from_meminfo(c.meminfo);
        EXPECT_EQ(m.total, c.total) << c.what;
        EXPECT_EQ(m.available, c.available) << c.what;
    }
    const char* maps =
        "55d0-55e0 r-xp 0 0:0 0 /bin/x\n"
        "7ffc1000-7ffc2000 rw-p 0 0:0 0 [stack]\n"
        "ffffffffff600000-ffffffffff601000 --xp 0 0:0 0 [vsyscall]\n";
    // The stack ends at 0x7ffc2000, and the next power of two above it is 0x80000000, that is
    // 2^31. The [vsyscall] line lies far higher and must not raise the figure.
    EXPECT_EQ(address_space_from_maps(maps), std::uint64_t{1} << 31);
    EXPECT_EQ(mapped_from_maps(maps), std::uint64_t{0x10 + 0x1000});  // [vsyscall] is no mapping
}

TEST(LinuxMemory, MatchesProcMeminfo) {
    const auto m = read_memory();
    const std::string total = trimmed(output_of("awk '/^MemTotal:/ {print $2}' /proc/meminfo"));
    ASSERT_TRUE(m.total_physical && m.available_physical);
    // The total does not change while the test runs, so it is compared exactly. The available
    // figure changes from one read to the next, so only its upper limit is checked.
    EXPECT_EQ(*m.total_physical, std::stoull(total) * 1024);
    EXPECT_LE(*m.available_physical, *m.total_physical);
    ASSERT_TRUE(m.total_virtual && m.available_virtual);
    EXPECT_GE(*m.total_virtual, std::uint64_t{1} << 32);  // a 64-bit process
    // Strictly less, because the running process always has something mapped.
    EXPECT_LT(*m.available_virtual, *m.total_virtual);
}

TEST(LinuxVersion, KernelRelease) {
    struct Case {
        const char* release;
        std::optional<std::array<std::int64_t, 3>> numbers;
    } cases[] = {
        {"6.1.0-18-amd64", std::array<std::int64_t, 3>{6, 1, 0}},
        {"5.15.153.1-microsoft-standard-WSL2", std::array<std::int64_t, 3>{5, 15, 153}},
        {"6.8", std::array<std::int64_t, 3>{6, 8, 0}},
        {"6.8-rc1", std::array<std::int64_t, 3>{6, 8, 0}},
        {"x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = version_from_release(c.release);
        // Both sides must agree on whether there is a version; after that, skipping the empty ones
        // hides no failure.
        ASSERT_EQ(v.has_value(), c.numbers.has_value()) << c.release;
        if (!v) continue;
        EXPECT_EQ(v->platform_word, u"Linux ");
        EXPECT_EQ((std::array<std::int64_t, 3>{v->major, v->minor, v->build}), *c.numbers);
    }
    const auto mine = read_version();
    ASSERT_TRUE(mine);
    const std::string uname = trimmed(output_of("uname -r"));
    const auto expected = version_from_release(uname);
    ASSERT_TRUE(expected) << uname;
    // Major and minor are held against the raw text of uname, independent of the parser. The build
    // goes through version_from_release, because a release such as 6.8 has no third number to look
    // for.
    EXPECT_EQ(uname.rfind(std::to_string(mine->major) + "." + std::to_string(mine->minor), 0), 0u)
        << uname;
    EXPECT_EQ(mine->build, expected->build);
}

TEST(LinuxProcessor, ModelNameAsLscpuShowsIt) {
    // The first processor's name is the one wanted, without its trailing blanks; the second entry
    // is there to show that a later name does not replace it.
    const std::string cpuinfo(
        "processor\t: 0\nvendor_id\t: GenuineIntel\n"
        "model name\t: Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz  \n"
        "processor\t: 1\nmodel name\t: other\n");
    EXPECT_EQ(model_name_from_cpuinfo(cpuinfo), Text(u"Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz"));
    // Some processors have no "model name" line; that gives no name, not an empty one.
    const std::string arm("processor\t: 0\nBogoMIPS\t: 48.00\n");
    EXPECT_EQ(model_name_from_cpuinfo(arm), std::nullopt);

    // LC_ALL=C keeps the label in English, otherwise sed would find nothing on a translated
    // system.
    const std::string lscpu =
        trimmed(output_of("LC_ALL=C lscpu | sed -n 's/^Model name: *//p' | head -n 1"));
    if (lscpu.empty()) GTEST_SKIP() << "lscpu shows no model name here";
    const auto p = read_processor();
    ASSERT_TRUE(p.name);
    EXPECT_EQ(utf8(*p.name), lscpu);
}

// An X server of the test's own (Xvfb), gone with the object.
class PrivateX {
  public:
    // With `auth`, the server takes only clients that offer a cookie of that file.
    explicit PrivateX(const char* size, const std::string& auth = {}) {
        // With -displayfd the server picks a free display number itself and writes it to this pipe
        // once it is ready, so tests running side by side do not fight over a number and no
        // waiting by guess is needed.
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // The descriptor stays open across exec because pipe sets no close-on-exec flag, so
            // its number is still valid in the server.
            const std::string fd = std::to_string(fds[1]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            if (auth.empty())
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size,
                         "-nolisten", "tcp", "-noreset", nullptr);
            else
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size,
                         "-nolisten", "tcp", "-noreset", "-auth", auth.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        char buf[16] = "";
        pollfd p{fds[0], POLLIN, 0};
        // The parent's own write end is closed by now. If Xvfb is not installed, the child's exit
        // closes the last one: poll wakes at once, read returns 0 and the display stays empty,
        // without waiting the full ten seconds.
        if (pid_ > 0 && ::poll(&p, 1, 10000) == 1) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
            // The server writes a number and a line feed: "99\n" becomes ":99".
            if (n > 0) display_ = ":" + trimmed(std::string(buf, static_cast<std::size_t>(n)));
        }
        ::close(fds[0]);
    }
    ~PrivateX() {
        // Nothing was started. Besides, kill with -1 would signal every process this user may
        // signal, and with 0 the whole process group.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::kill(pid_, SIGCONT);  // a stopped server takes the signal once it goes on
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }  // empty if it did not start
    // The server stops answering, as a hung one does, and goes on again.
    void stop() { ::kill(pid_, SIGSTOP); }
    void go_on() { ::kill(pid_, SIGCONT); }

  private:
    // Stays -1 when the pipe or the fork fails. stop() and go_on() do not check it, so they may be
    // called only once display() is known not to be empty.
    pid_t pid_ = -1;
    std::string display_;
};

// DISPLAY set for one scope.
class DisplayIs {
  public:
    // A null value removes the variable, which is not the same as setting it to an empty text.
    explicit DisplayIs(const char* value) {
        // Copied into a string, because the pointer from getenv may no longer be valid after the
        // setenv below.
        if (const char* old = std::getenv("DISPLAY")) old_ = old;
        value ? ::setenv("DISPLAY", value, 1) : ::unsetenv("DISPLAY");
    }
    ~DisplayIs() { old_ ? ::setenv("DISPLAY", old_->c_str(), 1) : ::unsetenv("DISPLAY"); }

  private:
    // Empty when the variable was not set before; the destructor then removes it instead of
    // leaving an empty one.
    std::optional<std::string> old_;
};

// Turns the result into text such as 1280x1024, so that one comparison covers both "no screen" and
// a wrong size, and a failure shows the figures.
std::string dimensions(const std::optional<ScreenFacts>& s) {
    return s ? std::to_string(s->width) + "x" + std::to_string(s->height) : "none";
}

TEST(LinuxScreen, TheXServersOwnPixelsOrNone) {
    {
        DisplayIs unset(nullptr);
        EXPECT_EQ(dimensions(read_screen()), "none") << "no display";
    }
    {
        DisplayIs dead(":7391");
        EXPECT_EQ(dimensions(read_screen()), "none") << "a display nobody serves";
    }
    PrivateX x("1280x1024x24");
    if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
    DisplayIs live(x.display().c_str());
    const std::string dims = trimmed(
        output_of("xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\\([0-9x]*\\).*/\\1/p'"));
    // Asserted first: xdpyinfo must reach this very server and see the size it was started with,
    // or the comparison with the reader would prove nothing.
    ASSERT_EQ(dims, "1280x1024");
    EXPECT_EQ(dimensions(read_screen()), dims);
    // Toolkit scaling is the toolkit's: the server's pixels stay what they are.
    ::setenv("QT_SCALE_FACTOR", "1.5", 1);
    EXPECT_EQ(dimensions(read_screen()), dims) << "QT_SCALE_FACTOR=1.5";
    ::unsetenv("QT_SCALE_FACTOR");
}

// A server that takes connections and never answers (stopped, hung) gives no screen; the reader
// returns instead of waiting for it (without its bound this test hangs until ctest ends it).
TEST(LinuxScreen, AStoppedServerGivesNoScreen) {
    PrivateX x("1280x1024x24");
    if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
    DisplayIs live(x.display().c_str());
    // Read once while the server is running, so that the "none" below can only come from stopping
    // it.
    ASSERT_EQ(dimensions(read_screen()), "1280x1024");
    // The kernel goes on accepting connections for a stopped process, so the reader does connect
    // and then meets silence; this is a different case from the display nobody serves, where
    // connecting fails at once.
    x.stop();
    EXPECT_EQ(dimensions(read_screen()), "none");
    x.go_on();
    EXPECT_EQ(dimensions(read_screen()), "1280x1024");  // and nothing is left in its way
}

// XAUTHORITY set for one scope.
class AuthorityIs {
  public:
    explicit AuthorityIs(const std::string& file) {
        if (const char* old = std::getenv("XAUTHORITY")) old_ = old;
        ::setenv("XAUTHORITY", file.c_str(), 1);
    }
    ~AuthorityIs() { old_ ? ::setenv("XAUTHORITY", old_->c_str(), 1) : ::unsetenv("XAUTHORITY"); }

  private:
    std::optional<std::string> old_;
};

// Window mode asks this before the toolkit connects: the toolkit stops the program where the
// server refuses it and waits without end for one that does not answer.
TEST(LinuxScreen, TheDisplayTakesClientsOnlyWhereTheToolkitWouldConnect) {
    {
        DisplayIs unset(nullptr);
        EXPECT_FALSE(x_display_takes_clients()) << "no display";
    }
    {
        DisplayIs dead(":7391");
        EXPECT_FALSE(x_display_takes_clients()) << "a display nobody serves";
    }
    PrivateX open("640x480x24");
    if (open.display().empty()) GTEST_SKIP() << "Xvfb did not start";
    struct Case {
        std::string display;
        bool takes;
        const char* what;
    } cases[] = {
        {open.display(), true, "a server that takes any client of this machine"},
        {open.display() + ".0", true, "its first screen named"},
        {open.display() + ".1", false, "a screen it does not have"},
    };
    for (const Case& c : cases) {
        DisplayIs display(c.display.c_str());
        EXPECT_EQ(x_display_takes_clients(), c.takes) << c.what << " (" << c.display << ")";
    }
    {
        // Stopped and continued within one scope, so the cases after it start with a server that
        // answers again.
        DisplayIs display(open.display().c_str());
        open.stop();
        EXPECT_FALSE(x_display_takes_clients()) << "a stopped server";
        open.go_on();
        EXPECT_TRUE(x_display_takes_clients()) << "the same server going on";
    }

    // A server that asks for a cookie: this client is taken where its authority file has it.
    const std::string dir =
        std::filesystem::temp_directory_path() / ("kadmar-xauth-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The first file is the server's list of accepted cookies; the other two are what a client may
    // offer, one with the right cookie and one left empty.
    const std::string server_file = dir + "/server", with = dir + "/with",
                      without = dir + "/without";
    const std::string cookie = "0123456789abcdef0123456789abcdef";
    std::ofstream(without).close();
    // The server's display number is not known until it runs, so its own file is written under :0.
    // The client's entry is looked up by display, so it is added only after the start, with the
    // real name.
    ASSERT_EQ(std::system(("xauth -q -f " + server_file + " add :0 MIT-MAGIC-COOKIE-1 " + cookie +
                           " 2>/dev/null")
                              .c_str()),
              0);
    {
        PrivateX guarded("640x480x24", server_file);
        if (guarded.display().empty()) GTEST_SKIP() << "Xvfb -auth did not start";
        ASSERT_EQ(std::system(("xauth -q -f " + with + " add " + guarded.display() +
                               " MIT-MAGIC-COOKIE-1 " + cookie + " 2>/dev/null")
                                  .c_str()),
                  0);
        DisplayIs display(guarded.display().c_str());
        {
            AuthorityIs authority(with);
            EXPECT_TRUE(x_display_takes_clients()) << "the cookie offered";
        }
        {
            AuthorityIs authority(without);
            EXPECT_FALSE(x_display_takes_clients()) << "no cookie to offer";
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(LinuxScreen, SeveralMonitorsGiveThePrimaryOne) {
    // The screen is as wide as both monitors together, 1024 + 1920 = 2944, and the right one
    // begins at x = 1024. Whole screen, left monitor and right monitor thus have three different
    // sizes, and only the primary one gives 1920x1080.
    PrivateX x("2944x1080x24");
    if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
    DisplayIs live(x.display().c_str());
    // Two monitors side by side, the right one primary, as a desktop sets them.
    if (std::system("xrandr --setmonitor KADMAR-LEFT 1024/270x768/200+0+0 none >/dev/null 2>&1 && "
                    "xrandr --setmonitor '*KADMAR-RIGHT' 1920/500x1080/280+1024+0 none "
                    ">/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xrandr cannot set monitors here";
    EXPECT_EQ(dimensions(read_screen()), "1920x1080");
}

// A private CUPS server with a PDF queue; the machine's own server is left alone.
class CupsLab : public testing::Test {
  protected:
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs; that is why started_
        // exists.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a CUPS server";
        if (!std::filesystem::exists("/usr/sbin/cupsd") || !std::filesystem::exists(kPpd))
            GTEST_SKIP() << "cups or printer-driver-cups-pdf is not installed";
        // The process id in the name gives each run a folder, and so a server, of its own.
        dir_ = "/tmp/kadmar-cups-" + std::to_string(::getpid());
        ASSERT_EQ(std::system((script() + " start " + dir_).c_str()), 0) << "cupsd did not start";
        // Set only after the script succeeded, so TearDown never stops a server that was not
        // started.
        started_ = true;
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        // LPDEST and PRINTER are removed first because CUPS prefers them to the server's default
        // printer, which is what the test sets. A server name that begins with a slash is taken as
        // a local socket.
        cupsSetServer((dir_ + "/cups.sock").c_str());
    }
    void TearDown() override {
        // Null puts the library back to its usual server, so later tests in this process do not
        // ask the one being stopped.
        cupsSetServer(nullptr);
        if (started_) std::system((script() + " stop " + dir_).c_str());
    }
    // Returns the status from system, 0 on success. The -h option sends the change to the private
    // server, not to the machine's own.
    int lpadmin(const std::string& args) {
        return std::system(("lpadmin -h " + dir_ + "/cups.sock " + args + " 2>/dev/null").c_str());
    }
    static std::string script() { return KADMAR_CUPS_LAB; }
    static constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    std::string dir_;
    bool started_ = false;
};

using Fonts = std::optional<std::vector<Text>>;

TEST_F(CupsLab, FontsOfTheDefaultPrinterInItsOrder) {
    // An empty list means there is no default printer to ask; an empty optional is kept for a
    // server that did not answer in time. The steps build on each other: no printer, a printer
    // that is not the default, then the default one.
    EXPECT_EQ(read_printer_fonts(), Fonts(std::vector<Text>{})) << "no printer installed yet";
    ASSERT_EQ(lpadmin(std::string("-p KadmarPDF -E -v cups-pdf:/ -P ") + kPpd), 0);
    EXPECT_EQ(read_printer_fonts(), Fonts(std::vector<Text>{})) << "a printer, but no default";
    ASSERT_EQ(lpadmin("-d KadmarPDF"), 0);
    std::ifstream ppd(kPpd);
    // Parsed from the very file the queue was made from, so any difference lies on the way through
    // the server, including a changed order.
    const auto expected = fonts_from_ppd(ppd);
    // Otherwise two empty lists would count as a match.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(read_printer_fonts(), Fonts(expected));
}

TEST(LinuxFonts, PpdFontEntriesAndNoServer) {
    std::istringstream ppd(
        "*PPD-Adobe: \"4.3\"\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n"
        "*DefaultFont: Courier\n*Font Times-Roman: Standard \"(001.007S)\" Standard ROM\n"
        "*Font Courier: Standard \"(002.004S)\" Standard ROM\n*FontBad\n");
    // The order of the file and the repeated Courier are kept. "*DefaultFont:" and "*FontBad" look
    // similar but are no font entries.
    EXPECT_EQ(fonts_from_ppd(ppd), (std::vector<Text>{u"Courier", u"Times-Roman", u"Courier"}));
    cupsSetServer("/nonexistent/cups.sock");
    EXPECT_EQ(read_printer_fonts(std::chrono::milliseconds(500)), Fonts(std::vector<Text>{}))
        << "no server is no printer";
    cupsSetServer(nullptr);
}

// A print server on 127.0.0.1 that accepts and then sends one byte every `every` (nothing, when
// zero), for at most ten seconds.
class FakePrintServer {
  public:
    explicit FakePrintServer(std::chrono::milliseconds every) {
        // Close-on-exec keeps commands started by the tests from inheriting the port.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port is left at 0, so the system picks a free one and getsockname reads it back. If
        // any of the three calls fails, the address stays empty and no thread is started.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        address_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        worker_ = std::thread([this, every] {
            using Clock = std::chrono::steady_clock;
            const auto end = Clock::now() + std::chrono::seconds(10);
            auto next = Clock::now() + every;
            std::vector<int> clients;
            // Each poll waits at most 20 ms, so a stop request or a due byte is noticed soon even
            // when nobody connects.
            while (!stop_ && Clock::now() < end) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 20) == 1)
                    clients.push_back(::accept(listener_, nullptr, nullptr));
                if (every.count() > 0 && Clock::now() >= next) {
                    // MSG_NOSIGNAL because a client that has given up has closed its end, and a
                    // plain send could then end the whole test program with SIGPIPE.
                    for (int c : clients) ::send(c, "H", 1, MSG_NOSIGNAL);
                    next += every;
                }
            }
            // Clients stay connected until the worker ends: closing earlier would show the reader
            // an end of data instead of the silence being tested.
            for (int c : clients) ::close(c);
        });
    }
    ~FakePrintServer() {
        // The order matters: the worker still polls the listener, so it is told to stop and joined
        // before the socket is closed. No worker exists if the constructor returned early.
        stop_ = true;
        if (worker_.joinable()) worker_.join();
        ::close(listener_);
    }
    const std::string& address() const { return address_; }

  private:
    int listener_ = -1;
    std::string address_;
    std::atomic<bool> stop_ = false;
    std::thread worker_;
};

TEST(LinuxFonts, AServerThatDoesNotAnswerInTimeEndsTheStepAtItsBound) {
    using namespace std::chrono;
    struct Case {
        const char* what;
        milliseconds every;
    } const cases[] = {
        {"accepts and never answers", milliseconds(0)},
        {"trickles a byte more often than any one read waits", milliseconds(200)},
    };
    for (const auto& c : cases) {
        FakePrintServer server(c.every);
        ASSERT_FALSE(server.address().empty());
        cupsSetServer(server.address().c_str());
        const auto start = steady_clock::now();
        // With a byte every 200 ms, about five arrive within this second. A limit that started
        // anew with each read would never run out here, so the bound has to cover the whole
        // exchange.
        const Fonts fonts = read_printer_fonts(seconds(1));
        const auto took = steady_clock::now() - start;
        cupsSetServer(nullptr);
        EXPECT_EQ(fonts, std::nullopt) << c.what;
        // Three seconds leave room for a slow machine yet stay well below the ten after which the
        // fake server hangs up, so a reader that merely waited for that would fail.
        EXPECT_LT(took, seconds(3)) << c.what << ": the whole exchange has one bound";
    }
}

}  // namespace
}  // namespace kadmar
