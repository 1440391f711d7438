// The parsers where bytes go wrong or differ by version: what the corpus' machines do not each
// show. Each table must leave the sanitizers quiet on bytes cut anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "facts/addresses.h"
#include "facts/disk_health.h"
#include "facts/edid.h"
#include "facts/linux_files.h"
#include "facts/placeholder.h"
#include "facts/printers.h"
#include "facts/smbios.h"
#include "facts/sources.h"
#include "facts/windows_formats.h"

namespace kadmar::facts {
namespace {

using namespace std::string_literals;

TEST(Placeholder, KnownValuesAndNot) {
    const struct {
        const char* value;
        bool placeholder;
    } cases[] = {
        {"To Be Filled By O.E.M.", true},
        {"  to be filled by o.e.m.  ", true},
        {"Default string", true},
        {"System Serial Number", true},
        {"0123456789", true},
        {"00000000", true},
        {"FFFFFFFFFFFF", true},
        {"", true},
        {"0", true},
        {"None", true},
        {"PF0ABC01", false},
        {"ThinkPad X1", false},
        {"000", false},
        {"8XJ0000", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_placeholder(c.value), c.placeholder) << c.value;
    EXPECT_TRUE(is_placeholder_uuid("03000200-0400-0500-0006-000700080009"));
    EXPECT_TRUE(is_placeholder_uuid("00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(is_placeholder_uuid("ffffffff-ffff-ffff-ffff-ffffffffffff"));
    EXPECT_FALSE(is_placeholder_uuid("4C4C4544-0000-4000-8000-000000000009"));
}

TEST(Smbios, UuidByteOrderByVersion) {
    const unsigned char bytes[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                     0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(smbios_uuid(bytes, {2, 6}), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(smbios_uuid(bytes, {3, 0}), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(smbios_uuid(bytes, {2, 5}), "33221100-5544-7766-8899-AABBCCDDEEFF");
}

TEST(Smbios, EntryPointsAndWindowsHeader) {
    std::string sm2(0x1F, '\0');
    sm2.replace(0, 4, "_SM_");
    sm2[6] = 2, sm2[7] = 8;
    std::string sm3(0x18, '\0');
    sm3.replace(0, 5, "_SM3_");
    sm3[7] = 3, sm3[8] = 4;
    ASSERT_TRUE(smbios_entry_version(sm2));
    EXPECT_EQ(smbios_entry_version(sm2)->minor, 8);
    ASSERT_TRUE(smbios_entry_version(sm3));
    EXPECT_EQ(smbios_entry_version(sm3)->major, 3);
    EXPECT_FALSE(smbios_entry_version(sm3.substr(0, 10)));
    EXPECT_FALSE(smbios_entry_version("garbage"));

    // A length past the bytes given is no table.
    EXPECT_FALSE(split_windows_smbios("\0\3\1\0\xFF\0\0\0"s));
    EXPECT_FALSE(split_windows_smbios("\0\3"s));
    const auto raw = split_windows_smbios("\0\3\1\0\4\0\0\0\x7F\4\0\0"s);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->table.size(), 4u);
    EXPECT_EQ(raw->version.minor, 1);
}

TEST(Smbios, CutAnywhereReadsWhatIsWhole) {
    // BIOS strings, then a system structure; every prefix parses without reading past it.
    const std::string bios =
        "\0\x12\0\0\1\2\0\xE0\3\xFF\0\0\0\0\0\0\0\0Vendor\0V1\0"
        "01/02/2003\0\0"s;
    std::string system =
        "\x01\x1B\1\0\1\2\0\0"s + std::string(16, '\x11') + "\6\0\0Maker\0Box\0\0"s;
    const std::string table = bios + system;
    for (std::size_t n = 0; n <= table.size(); ++n) {
        const SmbiosFacts f = parse_smbios(std::string_view(table).substr(0, n), {2, 8});
        EXPECT_EQ(f.identity.bios.vendor.has_value(), n >= bios.size()) << n;
        EXPECT_EQ(f.identity.system.manufacturer.has_value(), n >= table.size()) << n;
    }
    EXPECT_EQ(parse_smbios(table, {2, 8}).identity.system.product.value, "Box");
    // A string number past the strings there are is "not set", not another structure's text.
    EXPECT_EQ(parse_smbios(table, {2, 8}).identity.system.serial.why, "not set");
    // A length below the header's own stops the walk.
    EXPECT_FALSE(parse_smbios("\0\2\0\0\0\0"s, {2, 8}).identity.bios.vendor);
}

TEST(Edid, ChecksumRecomputedAfterAChange) {
    std::string block = "\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00"s + std::string(120, '\0');
    block[8] = 0x10, block[9] = 0xAC;  // DEL
    block[17] = 30;
    fix_edid_checksum(block);
    EXPECT_EQ(parse_edid(block).maker.value, "DEL");
    block[12] = 0x42;  // a serial number masked, say
    EXPECT_EQ(parse_edid(block).maker.why, "EDID checksum does not match");
    fix_edid_checksum(block);
    EXPECT_EQ(parse_edid(block).serial.value, "66");
    EXPECT_EQ(parse_edid(block).year.value, 2020u);
    EXPECT_EQ(parse_edid(block.substr(0, 127)).maker.why, "not an EDID block");
}

TEST(Registry, TextsAndNumbersFromOddBytes) {
    EXPECT_EQ(reg_text("A\0B\0\0\0C\0"s), "AB");  // up to the NUL
    EXPECT_EQ(reg_text("A\0B"s), "A");            // an odd last byte dropped
    EXPECT_EQ(reg_text("\x20\x04\x41\x04"s), "Р\u0441");
    EXPECT_EQ(reg_text(""), "");
    EXPECT_EQ(reg_number("\1\0\0\0"s, RegType::dword), 1u);
    EXPECT_FALSE(reg_number("\1\0\0"s, RegType::dword));
    EXPECT_EQ(reg_number("\0\0\0\0\1\0\0\0"s, RegType::qword), 1ull << 32);
    EXPECT_FALSE(reg_number("\1\0\0\0"s, RegType::sz));
}

TEST(StorageDescriptor, OffsetsOutsideTheBytesAreNoText) {
    // Version, Size, four flags, then vendor/product/revision/serial offsets and the bus.
    auto descriptor = [](std::uint32_t size, std::uint32_t product_at, std::uint32_t bus) {
        std::string b(36, '\0');
        auto put = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
        };
        put(0, 1);
        put(4, size);
        put(16, product_at);
        put(28, bus);
        return b + "Disk\0"s;
    };
    Disk d;
    apply_storage_descriptor(descriptor(41, 36, 17), d);
    EXPECT_EQ(d.model.value, "Disk");
    EXPECT_EQ(d.bus.value, "NVMe");
    Disk past;
    apply_storage_descriptor(descriptor(41, 4000, 99), past);
    EXPECT_EQ(past.model.why, "not set");
    EXPECT_EQ(past.bus.why, "not told");
    Disk cut;  // the Size field says the product string is outside the descriptor
    apply_storage_descriptor(descriptor(36, 36, 11), cut);
    EXPECT_FALSE(cut.model);
    EXPECT_EQ(cut.bus.value, "SATA");
    Disk short_one;
    apply_storage_descriptor("\1\0\0\0"s, short_one);
    EXPECT_EQ(short_one.model.why, "descriptor too short");
}

TEST(RpmQuery, ShortAndOddLines) {
    const auto got = parse_rpm_query(
        "b\t1-1\r\n"                       // fields missing
        "\t2-1\tX\t1\t1\n"                 // no name
        "a\t3-1\tV\t12x\t-5\n"              // numbers that are none
        "gpg-pubkey\tk\t(none)\t1\t0\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name.value, "a");  // sorted
    EXPECT_EQ(got[0].install_date.why, "not recorded");
    EXPECT_EQ(got[0].size_bytes.why, "not recorded");
    EXPECT_EQ(got[1].name.value, "b");
    EXPECT_EQ(got[1].version.value, "1-1");
    EXPECT_EQ(got[1].publisher.why, "not recorded");
}

TEST(Addresses, DhcpOnlyWhereTheIpv4AddressesSayIt) {
    struct Case {
        const char* lines;
        std::size_t v4, v6;
        std::optional<bool> dhcp;
        const char* why;
    } cases[] = {
        {"10.0.0.2/24 dhcp\n10.0.0.3/24 static\n", 2, 0, true, ""},  // one leased is enough
        {"10.0.0.2/24 static\r\nfe80::1/64 -\r\n", 1, 1, false, ""},
        {"10.0.0.2/24 static\n10.0.0.3/24 -\n", 2, 0, std::nullopt, "not told"},
        {"fe80::1/64 -\n", 0, 1, std::nullopt, "no IPv4 address"},  // IPv6 tells no DHCP
        {"", 0, 0, std::nullopt, "no IPv4 address"},
        {"/24 dhcp\n\n10.0.0.9\n", 1, 0, std::nullopt, "not told"},  // no address; no prefix
    };
    for (const Case& c : cases) {
        Adapter a;
        apply_addresses(c.lines, a);
        ASSERT_TRUE(a.ipv4.value && a.ipv6.value) << c.lines;
        EXPECT_EQ(a.ipv4.value->size(), c.v4) << c.lines;
        EXPECT_EQ(a.ipv6.value->size(), c.v6) << c.lines;
        EXPECT_EQ(a.dhcp.value, c.dhcp) << c.lines;
        EXPECT_EQ(a.dhcp.why, c.why) << c.lines;
    }
}

TEST(Addresses, MaskedKeepsPrefixesAndOrigins) {
    EXPECT_EQ(masked_addresses("10.1.2.3/8 dhcp\nfe80::aa:bbff:fecc:dd/64 -\n172.16.0.1/12 static\n"),
              "192.0.2.1/8 dhcp\n2001:db8::1/64 -\n192.0.2.2/12 static\n");
}

// The verdict only from an answer that is what it claims: the ATA registers' two signatures,
// in either sense format, an NVMe log whole.
TEST(DiskHealth, AtaSenseAndNvmeLog) {
    auto descriptor = [](int mid, int high, int code = 0x09, std::size_t cut = 22) {
        std::string b(22, '\0');
        b[0] = 0x72, b[1] = 0x01, b[3] = 0x1d, b[7] = 14;
        b[8] = static_cast<char>(code), b[9] = 0x0c, b[17] = static_cast<char>(mid);
        b[19] = static_cast<char>(high), b[21] = 0x50;
        return b.substr(0, cut);
    };
    auto fixed = [](int mid, int high, int ascq = 0x1d) {
        std::string b(18, '\0');
        b[0] = 0x70, b[2] = 0x01, b[7] = 10, b[13] = static_cast<char>(ascq);
        b[9] = static_cast<char>(high), b[10] = static_cast<char>(mid);
        return b;
    };
    // Another descriptor first (an information descriptor, 12 bytes), then the ATA one.
    std::string two = descriptor(0x4f, 0xc2);
    two.insert(8, "\x00\x0a\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00"s);
    two[7] = 26;
    struct Case {
        const char* what;
        std::string sense;
        const char* health;  // nullptr: not told
    } cases[] = {
        {"descriptor, good", descriptor(0x4f, 0xc2), "good"},
        {"descriptor, failing", descriptor(0xf4, 0x2c), "failing"},
        {"descriptor after another", two, "good"},
        {"descriptor, neither signature", descriptor(0x00, 0x00), nullptr},
        {"no ATA status descriptor", descriptor(0x4f, 0xc2, 0x00), nullptr},
        {"descriptor cut short", descriptor(0x4f, 0xc2, 0x09, 18), nullptr},
        {"fixed, good", fixed(0x4f, 0xc2), "good"},
        {"fixed, failing", fixed(0xf4, 0x2c), "failing"},
        {"fixed, another condition", fixed(0x4f, 0xc2, 0x00), nullptr},
        {"nothing", "", nullptr},
    };
    for (const Case& c : cases) {
        const TextFact h = ata_smart_health(c.sense);
        if (c.health)
            EXPECT_EQ(h.value, c.health) << c.what;
        else
            EXPECT_EQ(h.why, "not told") << c.what;
    }
    auto log = [](unsigned char warning) {
        std::string b(512, '\0');
        b[0] = static_cast<char>(warning);
        return b;
    };
    EXPECT_EQ(nvme_health(log(0x00)).value, "good");
    EXPECT_EQ(nvme_health(log(0x02)).value, "good");  // temperature alone
    for (unsigned char bit : {0x01, 0x04, 0x08, 0x10})
        EXPECT_EQ(nvme_health(log(bit)).value, "failing") << int(bit);
    EXPECT_EQ(nvme_health(log(0x01).substr(0, 511)).why, "not told");
}

// A value holding the separators comes back as it was; a line short of fields tells less.
TEST(Printers, LinesBackAsWritten) {
    const std::string odd = "Q\t\\n\"\r";
    const std::string lines = printer_line(odd, true, "Drv\n2", "ipp://h/p\\x") +
                              printer_line("", false, "none", "x") + "Short\n" + "Flag\tyes\tD\t\n";
    const auto got = parse_printers({lines, {}});
    ASSERT_TRUE(got.value);
    ASSERT_EQ(got.value->size(), 3u);
    const Printer& p = got.value->at(0);
    EXPECT_EQ(p.name.value, odd);
    EXPECT_EQ(p.is_default.value, true);
    EXPECT_EQ(p.driver.value, "Drv\n2");
    EXPECT_EQ(p.port.value, "ipp://h/p\\x");
    const Printer& s = got.value->at(1);
    EXPECT_EQ(s.name.value, "Short");
    EXPECT_EQ(s.is_default.why, "not told");
    EXPECT_EQ(s.driver.why, "not told");
    EXPECT_EQ(got.value->at(2).is_default.why, "not told");
    EXPECT_EQ(got.value->at(2).port.why, "not told");
    EXPECT_EQ(parse_printers({std::nullopt, "no CUPS client installed"}).why,
              "no CUPS client installed");
}

// A device URI's credentials never reach the facts, whether the fetcher or a folder gave it.
TEST(Printers, DeviceUrisWithoutCredentials) {
    struct Case {
        const char* uri;
        const char* kept;
    } cases[] = {
        {"smb://anna:s3cret@srv/Office", "smb://srv/Office"},
        {"ipp://user@192.0.2.5:631/ipp/print", "ipp://192.0.2.5:631/ipp/print"},
        {"smb://WORK;anna:p@ss@srv/q?x=a@b", "smb://srv/q?x=a@b"},  // the last @ before the path
        {"socket://192.0.2.9:9100", "socket://192.0.2.9:9100"},
        {"ipp://h/p@q", "ipp://h/p@q"},  // an @ in the path is no user
        {"cups-pdf:/", "cups-pdf:/"},
        {"\\\\srv\\q", "\\\\srv\\q"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(without_credentials(c.uri), c.kept) << c.uri;
        const auto from_line = parse_printers({printer_line("P", false, "", c.uri), {}});
        EXPECT_EQ(from_line.value->at(0).port.value, c.kept) << c.uri;
        if (std::string_view(c.uri).find('\\') != std::string_view::npos) continue;  // escaped
        const auto from_folder = parse_printers({std::string("P\t0\t\t") + c.uri + "\n", {}});
        EXPECT_EQ(from_folder.value->at(0).port.value, c.kept) << c.uri;
    }
}

TEST(Sources, FolderKeepsBytesAndReasons) {
    Sources s;
    s.put("sys/block/sda/size", "2048\n");
    s.put("windows/firmware/RSMB", "\0\xFF\x01"s);
    s.deny("sys/class/dmi/id/product_serial", "needs root");
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("kadmar-sources-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(save_folder(s, folder));
    const Sources back = load_folder(folder);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(back.all().size(), 3u);
    EXPECT_EQ(*back.bytes("windows/firmware/RSMB"), "\0\xFF\x01"s);
    EXPECT_EQ(back.get("sys/class/dmi/id/product_serial").why, "needs root");
    EXPECT_EQ(back.get("nothing").why, "not found");
    EXPECT_EQ(back.children("sys"), (std::vector<std::string>{"block", "class"}));
}

}  // namespace
}  // namespace kadmar::facts
