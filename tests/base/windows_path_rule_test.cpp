#include "base/windows_path_rule.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

// The rule of kadmar.exe for the report's and the store's paths, on what the system would say.
namespace kadmar {
namespace {

TEST(WindowsPathRule, DeviceNamesAndDevicePathsAreNoFiles) {
    const struct {
        const char16_t* path;
        bool device;
    } cases[] = {
        {u"NUL", true},
        {u"nul.txt", true},
        {u"C:\\inventory\\Con", true},
        {u"C:\\inventory\\AUX .db", true},
        {u"\\\\server\\share\\PRN", true},
        {u"COM1", true},
        {u"lpt9.log", true},
        {u"COM\u00B9", true},
        {u"CONOUT$", true},
        {u"NUL.", true},
        {u"NUL  ", true},
        {u"C:NUL", true},
        {u"\\\\.\\C:", true},
        {u"//./pipe/x", true},
        {u"\\\\?\\GLOBALROOT\\Device\\Null", true},
        {u"\\??\\C:\\x.db", true},
        {u"\\\\?\\C:\\inventory\\inventory.db", false},
        {u"\\\\?\\UNC\\server\\share\\inventory.db", false},
        {u"C:\\inventory\\inventory.db", false},
        {u"\\\\server\\share\\Informations.txt", false},
        {u"CONSOLE.txt", false},
        {u"COM10", false},
        {u"LPT", false},
        {u"null", false},
        {u"C:\\NUL\\inventory.db", false},  // a folder of that name: the system refuses it
        {u"inventory.db", false},
    };
    for (const auto& c : cases) EXPECT_EQ(names_device(c.path), c.device) << test::utf8(c.path);
}

TEST(WindowsPathRule, OthersMayWriteAFolderByItsAccessList) {
    const std::u16string owner = u"S-1-5-21-1-2-3-1001", user = u"S-1-5-21-1-2-3-1002",
                         users = u"S-1-5-32-545", everyone = u"S-1-1-0";
    constexpr std::uint32_t read = 0x001200A9, add_file = 0x0002, full = 0x001F01FF;
    const struct {
        const char* name;
        std::vector<AccessEntry> dacl;
        bool null_dacl;
        bool others;
    } cases[] = {
        {"no list at all", {}, true, true},
        {"an empty list", {}, false, false},
        {"the owner, the system and the administrators",
         {{owner, true, full}, {u"S-1-5-18", true, full}, {u"S-1-5-32-544", true, full}},
         false,
         false},
        {"the user writes, everyone reads", {{user, true, full}, {everyone, true, read}}, false, false},
        {"the users may add a file", {{owner, true, full}, {users, true, add_file}}, false, true},
        {"everyone has generic write", {{everyone, true, 0x40000000}}, false, true},
        {"everyone may change the list", {{everyone, true, 0x00040000}}, false, true},
        {"a denial first takes the right away", {{users, false, add_file}, {users, true, add_file | read}}, false, false},
        {"a denial after the allow comes too late", {{users, true, add_file}, {users, false, add_file}}, false, true},
        {"a denial of another trustee changes nothing", {{everyone, false, add_file}, {users, true, add_file}}, false, true},
        {"inherit-only entries are for what is made in it", {{everyone, true, full, true}}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(others_may_write(c.dacl, c.null_dacl, owner, user), c.others) << c.name;
    // Adding a file is writing the folder, not deleting from it.
    EXPECT_FALSE(others_may_write({{users, true, add_file}}, false, owner, user, kFolderDeleteRights));
    EXPECT_TRUE(others_may_write({{users, true, 0x0040}}, false, owner, user, kFolderDeleteRights));
}

TEST(WindowsPathRule, ReparsePointsAndStoresInFoldersOthersWrite) {
    const std::u16string me = u"S-1-5-21-9-1001", owner = u"S-1-5-21-9-500", other = u"S-1-5-21-9-1003";
    EXPECT_TRUE(may_follow_reparse(false, other, me, owner));  // only its owner writes there
    EXPECT_TRUE(may_follow_reparse(true, me, me, owner));
    EXPECT_TRUE(may_follow_reparse(true, owner, me, owner));
    EXPECT_FALSE(may_follow_reparse(true, other, me, owner));

    const struct {
        const char* name;
        bool others_write, others_delete;
        std::vector<std::u16string> side_owners;
        bool safe;
    } cases[] = {
        {"a folder only its owner writes", false, true, {other}, true},
        {"others write, nobody may delete, no side file", true, false, {}, true},
        {"others write, the side files are the store owner's", true, false, {me, me}, true},
        {"others write, a side file of another", true, false, {me, other}, false},
        {"others may delete or replace the files", true, true, {me}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store_place_safe(c.others_write, c.others_delete, c.side_owners, me), c.safe)
            << c.name;
}

}  // namespace
}  // namespace kadmar
