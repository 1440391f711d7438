// The Linux fetcher: pointed at a corpus machine it reads what the corpus holds, and on this
// machine it finds the disks and adapters sysfs lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "facts/assemble.h"
#include "facts/facts_json.h"
#include "facts/fetch.h"
#include "facts/printers.h"
#include "tests/facts/corpus.h"

namespace kadmar::facts {
namespace {

bool has_denied_files(const std::filesystem::path& folder) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().extension() == kDeniedSuffix) return true;
    return false;
}

TEST(LinuxFetch, ReadsACorpusMachineUnderItsRoot) {
    int checked = 0;
    for (const std::string& name : test::corpus_machines()) {
        const auto folder = test::machines_folder() / name;
        // The Windows machines have no files here; one with unreadable files (the test runs as
        // root, for whom no file is unreadable) is the corpus loader's case.
        if (std::filesystem::exists(folder / "windows") || has_denied_files(folder)) continue;
        std::ifstream in(folder / kExpectedFile, std::ios::binary);
        const std::string expected(std::istreambuf_iterator<char>(in), {});
        const bool software = expected.find(R"("software": "not asked")") == std::string::npos &&
                              expected.find(R"("software":"not asked")") == std::string::npos;
        const Sources fetched = fetch_sources(folder, {.software = software});
        EXPECT_EQ(facts_json(make_facts(fetched, {.software = software})),
                  test::compact_json(expected))
            << name;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(LinuxFetch, SoftwareReadOnlyWhenAsked) {
    const auto folder = test::machines_folder() / "oem-desktop";
    EXPECT_FALSE(fetch_sources(folder, {}).bytes(linux_paths::kDpkgStatus));
    EXPECT_TRUE(fetch_sources(folder, {.software = true}).bytes(linux_paths::kDpkgStatus));
}

// rpm is run from the root's usr/bin, as a child, only when the software is asked for; a
// failing one is a reason, not a list.
TEST(LinuxFetch, RpmRunFromTheRootWhenSoftwareIsAsked) {
    const auto root = std::filesystem::temp_directory_path() / "kadmar-fetch-rpm";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "usr/bin");
    const auto rpm = root / "usr/bin/rpm";
    auto script = [&](const char* text) {
        std::ofstream(rpm, std::ios::trunc) << text;
        std::filesystem::permissions(rpm, std::filesystem::perms::owner_all);
    };
    // The arguments as given, the query format among them, unmangled by a shell.
    script("#!/bin/sh\n[ \"$1 $2\" = \"-qa --qf\" ] || exit 3\n"
           "case \"$3\" in *'%{NAME}'*) ;; *) exit 4 ;; esac\n"
           "printf 'tool\\t1.0-1\\tACME\\t1799041110\\t4096\\n'\n");
    EXPECT_FALSE(fetch_sources(root, {}).get(linux_paths::kRpmQuery).bytes);
    const MachineFacts f = make_facts(fetch_sources(root, {.software = true}), {.software = true});
    ASSERT_TRUE(f.software.value);
    ASSERT_EQ(f.software.value->size(), 1u);
    EXPECT_EQ(f.software.value->front().name.value, "tool");
    EXPECT_EQ(f.software.value->front().publisher.value, "ACME");
    script("#!/bin/sh\necho partial\nexit 1\n");
    EXPECT_EQ(fetch_sources(root, {.software = true}).get(linux_paths::kRpmQuery).why,
              "rpm gave no answer");
    std::filesystem::remove_all(root);
}

std::set<std::string> names_in(const char* folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        out.insert(e.path().filename().string());
    return out;
}

TEST(LinuxFetch, ThisMachinesDisksAndAdapters) {
    const MachineFacts f = make_facts(fetch_sources("/", {}), {});
    ASSERT_TRUE(f.disks.value);
    ASSERT_TRUE(f.network.value);
    std::set<std::string> disks, adapters;
    for (const Disk& d : *f.disks.value) {
        disks.insert(*d.name.value);
        EXPECT_TRUE(d.size_bytes) << *d.name.value;
    }
    for (const Adapter& a : *f.network.value) adapters.insert(*a.name.value);
    for (const std::string& dev : names_in("/sys/block")) {
        const bool virtual_device = dev.starts_with("loop") || dev.starts_with("ram") ||
                                    dev.starts_with("zram") || dev.starts_with("dm-") ||
                                    dev.starts_with("md") || dev.starts_with("sr") ||
                                    dev.starts_with("nbd");
        EXPECT_EQ(disks.count(dev), virtual_device ? 0u : 1u) << dev;
    }
    std::set<std::string> expected = names_in("/sys/class/net");
    expected.erase("lo");
    EXPECT_EQ(adapters, expected);
    // The installation's id as the file holds it (compared, never printed).
    std::ifstream in("/etc/machine-id");
    std::string id;
    std::getline(in, id);
    if (!id.empty()) {
        EXPECT_TRUE(f.identity.os_install_id.value == id);
    }
}

// Every queue of a CUPS server of the test's own (the machine's is left alone), as the facts
// list them; a server that is not there is a reason, not an empty list.
TEST(LinuxFetch, PrintersOfACupsServer) {
    constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a CUPS server";
    if (!std::filesystem::exists("/usr/sbin/cupsd") || !std::filesystem::exists(kPpd))
        GTEST_SKIP() << "cups or printer-driver-cups-pdf is not installed";
    const std::string dir = "/tmp/kadmar-printers-" + std::to_string(::getpid());
    const std::string lab = KADMAR_CUPS_LAB;
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    auto printers = [] {
        Sources s;
        fetch_printers(s);
        return parse_printers(s.get(kLinuxPrinters));
    };
    // The worker takes the server from the environment, as the program leaves it.
    ::setenv("CUPS_SERVER", (dir + "/none.sock").c_str(), 1);
    EXPECT_EQ(printers().why, "no print server");
    ASSERT_EQ(std::system((lab + " start " + dir).c_str()), 0) << "cupsd did not start";
    ::setenv("CUPS_SERVER", (dir + "/cups.sock").c_str(), 1);
    auto lpadmin = [&](const std::string& args) {
        return std::system(("lpadmin -h " + dir + "/cups.sock " + args + " 2>/dev/null").c_str());
    };
    const auto none = printers();
    ASSERT_TRUE(none.value) << none.why;
    EXPECT_TRUE(none.value->empty());
    EXPECT_EQ(lpadmin(std::string("-p Office_A -E -v cups-pdf:/ -P ") + kPpd), 0);
    EXPECT_EQ(lpadmin(std::string("-p Office_B -E -v cups-pdf:/ -P ") + kPpd), 0);
    EXPECT_EQ(lpadmin("-d Office_B"), 0);
    const auto two = printers();
    ::unsetenv("CUPS_SERVER");
    std::system((lab + " stop " + dir).c_str());
    ASSERT_TRUE(two.value) << two.why;
    ASSERT_EQ(two.value->size(), 2u);
    const Printer& a = two.value->at(0);
    const Printer& b = two.value->at(1);
    EXPECT_EQ(a.name.value, "Office_A");
    EXPECT_EQ(b.name.value, "Office_B");
    EXPECT_EQ(a.is_default.value, false);
    EXPECT_EQ(b.is_default.value, true);
    EXPECT_EQ(a.driver.value, "Generic CUPS-PDF Printer (w/ options)");
    EXPECT_EQ(a.port.value, "cups-pdf:/");
}

}  // namespace
}  // namespace kadmar::facts
