// The Windows program's table of makers against Debian's ieee-data that it was made from: every
// block of the files names the same maker in both, as the Linux program reads them at run time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "net/maker_register.h"
#include "net/maker_table.h"

namespace kadmar {
namespace {

constexpr const char* kFolder = "/usr/share/ieee-data/";

TEST(MakerTable, EveryBlockOfTheFilesAsTheRunTimeRegister) {
    if (!std::filesystem::exists(std::string(kFolder) + "oui.csv"))
        GTEST_SKIP() << "no ieee-data here";
    MakerRegister files;
    for (const char* f : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"}) {
        std::ifstream in(std::string(kFolder) + f, std::ios::binary);
        files.add_csv(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    files.finish();
    ASSERT_GT(files.entries.size(), 30000u);
    EXPECT_EQ(kMakerEntryCount, files.entries.size());
    std::size_t checked = 0;
    for (const MakerEntry e : files.entries) {
        // The block's first MAC and its last.
        const std::uint64_t first = (e >> 28) << 12;
        const unsigned bits = (e >> 20) & 0xff;
        const std::uint64_t last = first | ((std::uint64_t{1} << (48 - bits)) - 1);
        for (const std::uint64_t mac : {first, last}) {
            if ((mac >> 40) & 0x03) continue;
            char text[18];
            std::snprintf(
                text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x",
                static_cast<unsigned>(mac >> 40 & 0xff), static_cast<unsigned>(mac >> 32 & 0xff),
                static_cast<unsigned>(mac >> 24 & 0xff), static_cast<unsigned>(mac >> 16 & 0xff),
                static_cast<unsigned>(mac >> 8 & 0xff), static_cast<unsigned>(mac & 0xff));
            ASSERT_EQ(table_maker(text), mac_maker(text)) << text;
            ++checked;
        }
    }
    EXPECT_GT(checked, 60000u);
    EXPECT_EQ(table_date(), mac_register_date());
    EXPECT_TRUE(table_date().has_value());
}

}  // namespace
}  // namespace kadmar
