/*
 * Decodes registry values and disk query results from raw byte strings, without calling the
 * system, and files what they hold into facts. On the registry side a value is found by name and
 * decoded as text or number by its stored type, and uninstall_entry builds a package from such
 * lookups. On the disk side four functions check the length first and then fill separate fields of
 * the Disk, so they can run in any order. Numbers are put together byte by byte as little-endian,
 * whatever the host's own order.
 */
#include "facts/windows_formats.h"

#include <array>

#include "base/text.h"
#include "facts/smbios.h"

namespace kadmar::facts {

namespace {

// Both directions between type and suffix read this one table, so they cannot disagree; a new
// RegType needs a row here.
constexpr std::array<std::pair<RegType, std::string_view>, 6> kTypes = {
    {{RegType::sz, "sz"},
     {RegType::expand_sz, "expand_sz"},
     {RegType::binary, "binary"},
     {RegType::dword, "dword"},
     {RegType::multi_sz, "multi_sz"},
     {RegType::qword, "qword"}}};

// Little-endian: the bytes 78 56 34 12 give 0x12345678. The range is not checked here, so the
// caller first makes sure that four bytes are there from `at` on.
std::uint32_t u32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Names are compared exactly, case included, and the first match wins. The pointer is into the key
// and lives no longer than its entries.
const RegValue* find(const RegKey& key, std::string_view name) {
    for (const auto& [n, v] : key)
        if (n == name) return &v;
    return nullptr;
}

// A missing value, one of another type and one whose text comes out empty are all absent alike, so
// a caller needs a single test before setting a fact.
std::optional<std::string> text_of(const RegKey& key, std::string_view name) {
    const RegValue* v = find(key, name);
    if (!v || (v->type != RegType::sz && v->type != RegType::expand_sz)) return std::nullopt;
    std::string t = firmware_text(reg_text(v->bytes));
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<std::uint64_t> number_of(const RegKey& key, std::string_view name) {
    const RegValue* v = find(key, name);
    if (!v) return std::nullopt;
    return reg_number(v->bytes, v->type);
}

// A NUL-terminated ASCII string at an offset into the descriptor; 0 is none.
std::string descriptor_string(std::string_view bytes, std::uint32_t offset) {
    // An offset at or past the end counts as no string. A string that lacks its NUL runs to the
    // end of the bytes, since find then gives npos.
    if (offset == 0 || offset >= bytes.size()) return {};
    std::string_view s = bytes.substr(offset);
    return firmware_text(s.substr(0, s.find('\0')));
}

}  // namespace

std::optional<RegType> reg_type_of_suffix(std::string_view suffix) {
    for (const auto& [t, s] : kTypes)
        if (s == suffix) return t;
    return std::nullopt;
}

std::string_view reg_type_suffix(RegType type) {
    for (const auto& [t, s] : kTypes)
        if (t == type) return s;
    return {};
}

// The codes are mapped by hand because the enum numbers its members differently: multi_sz is 4 in
// RegType and 7 here. A code without a case is absent, not treated as binary.
std::optional<RegType> reg_type_of_code(std::uint32_t code) {
    switch (code) {
        case 1:
            return RegType::sz;
        case 2:
            return RegType::expand_sz;
        case 3:
            return RegType::binary;
        case 4:
            return RegType::dword;
        case 7:
            return RegType::multi_sz;
        case 11:
            return RegType::qword;
        default:
            return std::nullopt;
    }
}

std::string reg_text(std::string_view bytes) {
    Text t;
    // Testing i + 1 leaves out a lone last byte when the length is odd.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The casts to unsigned char prevent sign extension, which would spoil bytes from 0x80 up.
        // The bytes 1A 04 give U+041A.
        const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c == 0) break;
        t += c;
    }
    return to_utf8(t);
}

std::optional<std::uint64_t> reg_number(std::string_view bytes, RegType type) {
    if (type == RegType::dword && bytes.size() == 4) return u32(bytes, 0);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    if (type == RegType::qword && bytes.size() == 8)
        return u32(bytes, 0) | static_cast<std::uint64_t>(u32(bytes, 4)) << 32;
    return std::nullopt;
}

std::optional<Package> uninstall_entry(const RegKey& key) {
    const auto name = text_of(key, "DisplayName");
    if (!name) return std::nullopt;
    // A missing value, or one that is not a well-formed number, counts as 0 and does not hide the
    // entry.
    if (number_of(key, "SystemComponent").value_or(0) == 1) return std::nullopt;
    if (text_of(key, "ParentKeyName")) return std::nullopt;  // an update of another program
    if (const auto release = text_of(key, "ReleaseType");
        release && (*release == "Update" || *release == "Hotfix" || *release == "Security Update"))
        return std::nullopt;
    Package p;
    p.name.set(*name);
    if (auto v = text_of(key, "DisplayVersion"))
        p.version.set(*v);
    else
        p.version.unknown("not set");
    if (auto v = text_of(key, "Publisher"))
        p.publisher.set(*v);
    else
        p.publisher.unknown("not set");
    // YYYYMMDD as installers write it; anything else is kept out rather than guessed.
    if (auto v = text_of(key, "InstallDate");
        v && v->size() == 8 && v->find_first_not_of("0123456789") == std::string::npos)
        p.install_date.set(v->substr(0, 4) + "-" + v->substr(4, 2) + "-" + v->substr(6, 2));
    else
        p.install_date.unknown("not set");
    // The registry value counts KiB: 2048 gives 2097152 bytes.
    if (auto kib = number_of(key, "EstimatedSize"))
        p.size_bytes.set(*kib * 1024);
    else
        p.size_bytes.unknown("not set");
    return p;
}

std::string_view storage_bus_name(std::uint32_t bus) {
    // The position in the table is the bus number, so the order must stay: 17 gives "NVMe". Number
    // 0 and those from 20 up give an empty name, which apply_storage_descriptor reports as "not
    // told".
    static constexpr std::array<std::string_view, 20> names = {"",
                                                               "SCSI",
                                                               "ATAPI",
                                                               "ATA",
                                                               "1394",
                                                               "SSA",
                                                               "Fibre",
                                                               "USB",
                                                               "RAID",
                                                               "iSCSI",
                                                               "SAS",
                                                               "SATA",
                                                               "SD",
                                                               "MMC",
                                                               "virtual",
                                                               "file-backed virtual",
                                                               "Storage Spaces",
                                                               "NVMe",
                                                               "SCM",
                                                               "UFS"};
    return bus < names.size() ? names[bus] : std::string_view();
}

void apply_storage_descriptor(std::string_view b, Disk& disk) {
    // The fixed fields read below end with the bus number at bytes 28 to 31. Both the bytes at
    // hand and the size the descriptor states for itself must reach 32, or all four facts become
    // unknown.
    if (b.size() < 32 || u32(b, 4) < 32) {
        for (TextFact* f : {&disk.model, &disk.serial, &disk.firmware, &disk.bus})
            f->unknown("descriptor too short");
        return;
    }
    // The buffer may be longer than the descriptor. Cutting it to the stated size keeps a string
    // from running into what lies behind, and the check above leaves at least 32 bytes for the
    // fixed reads.
    if (u32(b, 4) < b.size()) b = b.substr(0, u32(b, 4));
    const std::string vendor = descriptor_string(b, u32(b, 12));
    const std::string product = descriptor_string(b, u32(b, 16));
    // The blank goes in only when both parts are there, so a disk without a vendor gets no leading
    // blank.
    std::string model = vendor.empty()    ? product
                        : product.empty() ? vendor
                                          : vendor + " " + product;
    if (!model.empty())
        disk.model.set(model);
    else
        disk.model.unknown("not set");
    if (auto rev = descriptor_string(b, u32(b, 20)); !rev.empty())
        disk.firmware.set(rev);
    else
        disk.firmware.unknown("not set");
    if (auto serial = descriptor_string(b, u32(b, 24)); !serial.empty())
        disk.serial.set(serial);
    else
        disk.serial.unknown("not set");
    const std::string_view bus = storage_bus_name(u32(b, 28));
    if (!bus.empty())
        disk.bus.set(std::string(bus));
    else
        disk.bus.unknown("not told");
}

void apply_seek_penalty(std::string_view b, Disk& disk) {
    if (b.size() < 9) {
        disk.ssd.unknown("not told");
        return;
    }
    // The flag is the byte after two 32-bit fields; zero means that seeking costs nothing, which
    // is taken as an SSD.
    disk.ssd.set(b[8] == 0);
}

void apply_length(std::string_view b, Disk& disk) {
    if (b.size() < 8) {
        disk.size_bytes.unknown("not told");
        return;
    }
    disk.size_bytes.set(u32(b, 0) | static_cast<std::uint64_t>(u32(b, 4)) << 32);
}

void apply_predict_failure(std::string_view b, Disk& disk) {
    if (b.size() < 4) {
        disk.health.unknown("not told");
        return;
    }
    // Any nonzero number counts as a predicted failure, not just 1.
    disk.health.set(u32(b, 0) ? "failing" : "good");
}

}  // namespace kadmar::facts
