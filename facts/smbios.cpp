/*
 * Turns the firmware's raw SMBIOS bytes into identity, processor and memory facts, and can also
 * produce a masked copy of the same table. Both jobs go through walk(), which cuts the table into
 * structures whose views point into the caller's bytes, so those bytes must outlive the walk's
 * result. Fields are then picked by byte offset, each guarded by a length check because older
 * firmware writes shorter structures. The version comes first, from an entry point or the Windows
 * header, since the byte order of the UUID depends on it.
 */
#include "facts/smbios.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <utility>

#include "base/text.h"
#include "facts/placeholder.h"

namespace kadmar::facts {

namespace {

// No bounds check here: callers prove the offset first, by has() or a size test. The cast through
// unsigned char keeps byte 0xFF at 255 where char is signed, instead of letting it widen to a huge
// number.
unsigned u8(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]);
}
// Little-endian whatever the host's byte order: bytes 34 12 give 0x1234. Reading byte by byte also
// avoids unaligned access, as fields may sit at odd offsets.
unsigned u16(std::string_view s, std::size_t at) {
    return u8(s, at) | u8(s, at + 1) << 8;
}
std::uint32_t u32(std::string_view s, std::size_t at) {
    return u16(s, at) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16;
}

// One structure: its formatted area and its strings.
struct Structure {
    // The views below point into the table given to walk(); mask_smbios relies on this to work out
    // where a string lies in the table.
    unsigned type = 0;
    std::string_view formatted;
    std::vector<std::string_view> strings;

    // True when the whole field lies inside the formatted area. With an area of 0x1A bytes,
    // has(0x19) holds and has(0x1A) does not, so a field added by a later version is never read
    // from the string bytes that follow.
    bool has(std::size_t offset, std::size_t size = 1) const {
        return offset + size <= formatted.size();
    }
    // String number `index` at byte `offset`; 0 is "no string".
    void text(std::size_t offset, TextFact& into) const {
        if (!has(offset)) {
            into.unknown("not in this firmware version");
            return;
        }
        // String numbers count from 1, hence the index - 1 below. A number beyond the strings
        // present is handled like "no string" and not used as an index.
        const unsigned index = u8(formatted, offset);
        if (index == 0 || index > strings.size()) {
            into.unknown("not set");
            return;
        }
        into.set(firmware_text(strings[index - 1]));
        // A string made of blanks alone is trimmed to nothing, so it is reported as not set and
        // not as an empty value.
        if (into.value->empty()) {
            into.unknown("not set");
            return;
        }
        // The text is kept even when it is a filler; the flag lets a reader of the facts tell it
        // from a real value.
        into.placeholder = is_placeholder(*into.value);
    }
};

// Each structure starts with a type byte, a length byte and two further bytes, then the rest of
// the formatted area, then its strings. The length covers the formatted area only, so the next
// structure is found by reading through the strings. Damage ends the walk, but structures already
// read are returned.
std::vector<Structure> walk(std::string_view table) {
    std::vector<Structure> out;
    std::size_t at = 0;
    while (at + 4 <= table.size()) {
        Structure s;
        s.type = u8(table, at);
        const std::size_t length = u8(table, at + 1);
        // A length below 4 would not even cover the header, and one past the end would read
        // outside the table. Nothing after such a structure can be located, so the walk stops
        // instead of skipping it.
        if (length < 4 || at + length > table.size()) break;
        s.formatted = table.substr(at, length);
        // The strings: NUL-terminated, the set ended by one more NUL (two when there are none).
        std::size_t p = at + length;
        // Becomes true once the closing NUL of the string set is found; without it the structure
        // is cut short and is dropped.
        bool whole = false;
        while (p < table.size()) {
            const std::size_t end = table.find('\0', p);
            if (end == std::string_view::npos) break;
            // An empty string here means the set is over. After the area, "AB\0C\0\0" gives
            // strings AB and C, and the second NUL in a row ends the set. With no strings the
            // bytes are "\0\0": the first NUL ends the set and the line below steps over the
            // second, or the next structure would be read one byte too early.
            if (end == p) {
                whole = true;
                p = end + 1;
                if (s.strings.empty() && p < table.size() && table[p] == '\0') ++p;
                break;
            }
            s.strings.push_back(table.substr(p, end - p));
            p = end + 1;
        }
        if (!whole) break;
        // Type 127 marks the end of the table; bytes after it may be padding and are not read as
        // structures.
        if (s.type == 127) break;
        out.push_back(std::move(s));
        at = p;
    }
    return out;
}

void number(NumberFact& into, std::uint64_t v) {
    into.set(v);
}

}  // namespace

// Only spaces are trimmed, not tabs or other control characters. An empty or all-blank input gives
// an empty string, which Structure::text reports as not set.
std::string firmware_text(std::string_view bytes) {
    const auto first = bytes.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    bytes = bytes.substr(first, bytes.find_last_not_of(' ') - first + 1);
    // Most texts are ASCII: kept as they are; others made well-formed UTF-8.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    // The round trip through decoded text is what replaces malformed bytes.
    return to_utf8(from_utf8(bytes));
}

// Each form is accepted only when it is long enough for its layout, and the version bytes sit at a
// different place in each. No match gives nothing, not a guessed version.
std::optional<SmbiosVersion> smbios_entry_version(std::string_view e) {
    if (e.size() >= 0x18 && e.substr(0, 5) == "_SM3_")
        return SmbiosVersion{int(u8(e, 7)), int(u8(e, 8))};
    if (e.size() >= 0x1F && e.substr(0, 4) == "_SM_")
        return SmbiosVersion{int(u8(e, 6)), int(u8(e, 7))};
    if (e.size() >= 0x0F && e.substr(0, 5) == "_DMI_") {
        // One byte holds both numbers, major in the high four bits: 0x24 gives version 2.4.
        const unsigned bcd = u8(e, 0x0E);
        return SmbiosVersion{int(bcd >> 4), int(bcd & 0x0F)};
    }
    return std::nullopt;
}

// The returned table is a view into raw, so raw must outlive it. Bytes beyond the stated length
// are left out.
std::optional<RawSmbios> split_windows_smbios(std::string_view raw) {
    if (raw.size() < 8) return std::nullopt;
    const std::uint32_t length = u32(raw, 4);
    // Compared by subtraction, which cannot wrap because raw has at least 8 bytes here. A length
    // larger than what follows the header is refused, not shortened.
    if (length > raw.size() - 8) return std::nullopt;
    return RawSmbios{{int(u8(raw, 1)), int(u8(raw, 2))}, raw.substr(8, length)};
}

// The type value is the index, so the order of the names must not change: 3 is "Desktop", 10 is
// "Notebook". Entry 0 is empty and reads the same as a value outside the table. Callers clear the
// top bit of the byte first.
std::string_view chassis_type_name(unsigned type) {
    static constexpr std::array<std::string_view, 37> names = {"",
                                                               "Other",
                                                               "Unknown",
                                                               "Desktop",
                                                               "Low Profile Desktop",
                                                               "Pizza Box",
                                                               "Mini Tower",
                                                               "Tower",
                                                               "Portable",
                                                               "Laptop",
                                                               "Notebook",
                                                               "Hand Held",
                                                               "Docking Station",
                                                               "All in One",
                                                               "Sub Notebook",
                                                               "Space-saving",
                                                               "Lunch Box",
                                                               "Main Server Chassis",
                                                               "Expansion Chassis",
                                                               "SubChassis",
                                                               "Bus Expansion Chassis",
                                                               "Peripheral Chassis",
                                                               "RAID Chassis",
                                                               "Rack Mount Chassis",
                                                               "Sealed-case PC",
                                                               "Multi-system chassis",
                                                               "Compact PCI",
                                                               "Advanced TCA",
                                                               "Blade",
                                                               "Blade Enclosure",
                                                               "Tablet",
                                                               "Convertible",
                                                               "Detachable",
                                                               "IoT Gateway",
                                                               "Embedded PC",
                                                               "Mini PC",
                                                               "Stick PC"};
    return type < names.size() ? names[type] : std::string_view();
}

// Indexed by the type value, as 0x1A for "DDR4". The empty entries at 0x15 to 0x17 hold the places
// of values without a name; removing them would shift each later name.
std::string_view memory_type_name(unsigned type) {
    static constexpr std::array<std::string_view, 0x24> names = {"",
                                                                 "Other",
                                                                 "Unknown",
                                                                 "DRAM",
                                                                 "EDRAM",
                                                                 "VRAM",
                                                                 "SRAM",
                                                                 "RAM",
                                                                 "ROM",
                                                                 "FLASH",
                                                                 "EEPROM",
                                                                 "FEPROM",
                                                                 "EPROM",
                                                                 "CDRAM",
                                                                 "3DRAM",
                                                                 "SDRAM",
                                                                 "SGRAM",
                                                                 "RDRAM",
                                                                 "DDR",
                                                                 "DDR2",
                                                                 "DDR2 FB-DIMM",
                                                                 "",
                                                                 "",
                                                                 "",
                                                                 "DDR3",
                                                                 "FBD2",
                                                                 "DDR4",
                                                                 "LPDDR",
                                                                 "LPDDR2",
                                                                 "LPDDR3",
                                                                 "LPDDR4",
                                                                 "Logical non-volatile device",
                                                                 "HBM",
                                                                 "HBM2",
                                                                 "DDR5",
                                                                 "LPDDR5"};
    return type < names.size() ? names[type] : std::string_view();
}

// Needs 16 readable bytes at b. From version 2.6 the first three fields are turned round: 33 22 11
// 00 55 44 77 66 begins the text 00112233-4455-6677, while an older version prints
// 33221100-5544-7766. The last eight bytes keep their stored order in both cases.
std::string smbios_uuid(const unsigned char* b, SmbiosVersion version) {
    std::array<unsigned char, 16> o;
    for (int i = 0; i < 16; ++i) o[i] = b[i];
    if (version.at_least(2, 6)) {
        std::swap(o[0], o[3]);
        std::swap(o[1], o[2]);
        std::swap(o[4], o[5]);
        std::swap(o[6], o[7]);
    }
    // 32 hex digits, 4 hyphens and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", o[0],
                  o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12], o[13],
                  o[14], o[15]);
    return text;
}

// The mask function must return as many bytes as it is given, none of them NUL: offsets are
// measured in the original table, and a change of length or a new NUL would move or split what
// follows.
std::string mask_smbios(std::string_view table, SmbiosVersion version,
                        std::string (*mask)(std::string_view)) {
    std::string out(table);
    // (type, offset of a string number) for each serial number and asset tag.
    static constexpr std::pair<unsigned, std::size_t> kSerials[] = {
        {1, 0x07}, {2, 0x07}, {2, 0x08},  {3, 0x07}, {3, 0x08},
        {4, 0x20}, {4, 0x21}, {17, 0x18}, {17, 0x19}};
    // The walk runs over the unchanged table while edits go to the copy, so the views stay valid.
    // When two fields share one string number, mask gets the original text both times and not its
    // own output.
    for (const Structure& s : walk(table)) {
        for (const auto& [type, offset] : kSerials) {
            if (s.type != type || !s.has(offset)) continue;
            const unsigned index = u8(s.formatted, offset);
            if (index == 0 || index > s.strings.size()) continue;
            const std::string_view text = s.strings[index - 1];
            // The comparison uses the trimmed text, so a filler padded with blanks is still
            // recognised; mask itself gets the untrimmed bytes, so that the length matches.
            if (is_placeholder(firmware_text(text))) continue;
            const std::string masked = mask(text);
            out.replace(static_cast<std::size_t>(text.data() - table.data()), text.size(), masked);
        }
        // The UUID is 16 raw bytes in the formatted area, not a string, so it is overwritten in
        // place. Its text form is built only to test for a placeholder, which needs the right
        // version for the byte order.
        if (s.type == 1 && s.has(0x08, 16)) {
            const std::string uuid = smbios_uuid(
                reinterpret_cast<const unsigned char*>(s.formatted.data() + 8), version);
            if (!is_placeholder_uuid(uuid))
                out.replace(static_cast<std::size_t>(s.formatted.data() - table.data()) + 8, 16,
                            std::string(16, 'M'));
        }
    }
    return out;
}

// Types 0 to 3 describe the machine once, so the first of each counts. Processors are summed over
// the sockets and settled after the loop, and each filled memory slot becomes one module.
SmbiosFacts parse_smbios(std::string_view table, SmbiosVersion version) {
    SmbiosFacts out;
    Identity& id = out.identity;
    std::uint64_t cores = 0, threads = 0, max_mhz = 0;
    bool cpu_seen = false, cores_known = true, threads_known = true;
    bool seen0 = false, seen1 = false, seen2 = false, seen3 = false;
    for (const Structure& s : walk(table)) {
        const std::string_view f = s.formatted;
        switch (s.type) {
            case 0:
                // The flag is set on the first visit, so a later structure of the same type cannot
                // overwrite the facts. The break leaves the switch only, and the walk goes on.
                if (std::exchange(seen0, true)) break;
                s.text(0x04, id.bios.vendor);
                s.text(0x05, id.bios.version);
                s.text(0x08, id.bios.date);
                break;
            case 1:
                if (std::exchange(seen1, true)) break;
                s.text(0x04, id.system.manufacturer);
                s.text(0x05, id.system.product);
                s.text(0x06, id.system.version);
                s.text(0x07, id.system.serial);
                if (s.has(0x08, 16)) {
                    id.system.uuid.set(
                        smbios_uuid(reinterpret_cast<const unsigned char*>(f.data() + 8), version));
                    id.system.uuid.placeholder = is_placeholder_uuid(*id.system.uuid.value);
                } else {
                    id.system.uuid.unknown("not in this firmware version");
                }
                s.text(0x19, id.system.sku);
                s.text(0x1A, id.system.family);
                break;
            case 2:
                if (std::exchange(seen2, true)) break;
                s.text(0x04, id.baseboard.manufacturer);
                s.text(0x05, id.baseboard.product);
                s.text(0x07, id.baseboard.serial);
                break;
            case 3:
                if (std::exchange(seen3, true)) break;
                if (s.has(0x05)) {
                    // The top bit is a separate flag, not part of the type: 0x8A becomes 0x0A,
                    // "Notebook".
                    const std::string_view name = chassis_type_name(u8(f, 0x05) & 0x7F);
                    if (name.empty())
                        id.chassis.type.unknown("not in the table of types");
                    else
                        id.chassis.type.set(std::string(name));
                }
                s.text(0x07, id.chassis.serial);
                break;
            case 4: {
                // Sockets without a processor (status bit 6 clear) count for nothing.
                if (!s.has(0x18) || !(u8(f, 0x18) & 0x40)) break;
                // The model is taken from the first populated socket, while the clock below is the
                // highest among them.
                if (!cpu_seen) s.text(0x10, out.processor.model);
                cpu_seen = true;
                if (s.has(0x14, 2)) max_mhz = std::max<std::uint64_t>(max_mhz, u16(f, 0x14));
                unsigned c = s.has(0x23) ? u8(f, 0x23) : 0;
                unsigned t = s.has(0x25) ? u8(f, 0x25) : 0;
                // 0xFF in the one-byte count means the real count is in a wider field of newer
                // versions. A socket with 0xFF and a word of 0x0060 counts 96 cores; without the
                // word, 255 stands.
                if (c == 0xFF && s.has(0x2A, 2)) c = u16(f, 0x2A);
                if (t == 0xFF && s.has(0x2E, 2)) t = u16(f, 0x2E);
                // One socket that does not tell its count makes the whole total unknown, as a sum
                // over the others would be too low.
                if (c == 0) cores_known = false;
                if (t == 0) threads_known = false;
                cores += c;
                threads += t;
                break;
            }
            case 17: {
                // Without a size field there is no telling a module from an empty slot, so the
                // structure counts as neither.
                if (!s.has(0x0C, 2)) break;
                const unsigned size = u16(f, 0x0C);
                if (size == 0) {  // an empty slot
                    ++out.empty_slots;
                    break;
                }
                MemoryModule m;
                s.text(0x10, m.slot);
                // The slot text is a label for a position on the board, so it is not marked as
                // filler even if it looks like one.
                m.slot.placeholder = false;
                // The order of these tests matters: 0xFFFF also has bit 15 set and would otherwise
                // be read as a size in kilobytes.
                if (size == 0xFFFF) {
                    m.size_bytes.unknown("not told");
                } else if (size == 0x7FFF && s.has(0x1C, 4)) {
                    // 0x7FFF points to the 32-bit field, in megabytes: 0x00010000 there is 65536
                    // MB, or 64 GiB. Widening to 64 bits before the shift keeps such sizes from
                    // overflowing.
                    number(m.size_bytes, std::uint64_t(u32(f, 0x1C) & 0x7FFFFFFF) << 20);
                } else if (size & 0x8000) {
                    // Bit 15 switches the unit to kilobytes: 0x8200 is 512 KB, or 524288 bytes.
                    // With the bit clear the unit is megabytes, so 0x4000 is 16 GiB.
                    number(m.size_bytes, std::uint64_t(size & 0x7FFF) << 10);
                } else {
                    number(m.size_bytes, std::uint64_t(size) << 20);
                }
                if (s.has(0x12)) {
                    const std::string_view type = memory_type_name(u8(f, 0x12));
                    if (type.empty() || type == "Unknown" || type == "Other")
                        m.type.unknown("not told");
                    else
                        m.type.set(std::string(type));
                }
                if (s.has(0x15, 2)) {
                    std::uint64_t speed = u16(f, 0x15);
                    // 0xFFFF sends the reader to the 32-bit speed field. If the structure is too
                    // short to have it, the value stays 0xFFFF and is reported as not told below.
                    if (speed == 0xFFFF && s.has(0x54, 4)) speed = u32(f, 0x54);
                    if (speed == 0 || speed == 0xFFFF)
                        m.speed_mts.unknown("not told");
                    else
                        number(m.speed_mts, speed);
                } else {
                    m.speed_mts.unknown("not in this firmware version");
                }
                s.text(0x17, m.manufacturer);
                s.text(0x18, m.serial);
                s.text(0x1A, m.part_number);
                out.memory.push_back(std::move(m));
                break;
            }
            default:
                break;
        }
    }
    // With no populated socket the processor facts keep their initial state, so zero sums are not
    // reported as counts.
    if (cpu_seen) {
        if (cores_known)
            number(out.processor.cores, cores);
        else
            out.processor.cores.unknown("not told");
        if (threads_known)
            number(out.processor.threads, threads);
        else
            out.processor.threads.unknown("not told");
        if (max_mhz)
            number(out.processor.max_mhz, max_mhz);
        else
            out.processor.max_mhz.unknown("not told");
    }
    return out;
}

}  // namespace kadmar::facts
