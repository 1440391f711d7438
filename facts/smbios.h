#pragma once
// The firmware's SMBIOS structure table (versions 2.x and 3.x): the machine's identity, its
// processors and its memory modules.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "facts/machine_facts.h"

namespace kadmar::facts {

struct SmbiosVersion {
    int major = 0, minor = 0;
    bool at_least(int ma, int mi) const { return major > ma || (major == ma && minor >= mi); }
};

// The version from an entry point ("_SM_", "_SM3_" or a bare "_DMI_"), as Linux gives it.
std::optional<SmbiosVersion> smbios_entry_version(std::string_view entry_point);
// The table and its version from what Windows gives for the 'RSMB' provider: an 8-byte header
// (calling method, major, minor, revision, table length) before the table.
struct RawSmbios {
    SmbiosVersion version;
    std::string_view table;
};
std::optional<RawSmbios> split_windows_smbios(std::string_view raw);

struct SmbiosFacts {
    Identity identity;  // os_install_id is not the firmware's
    Processor processor;
    std::vector<MemoryModule> memory;
    int empty_slots = 0;
};

// Reads every structure up to the end-of-table one or the end of the bytes; a structure cut
// short ends the walk. Fields a structure lacks (an older version) stay unknown.
SmbiosFacts parse_smbios(std::string_view table, SmbiosVersion version);

// "Desktop", "Notebook", ... for the chassis type byte; empty for a value outside the table.
std::string_view chassis_type_name(unsigned type);
// "DDR4", ... for a memory device's type byte; empty outside the table.
std::string_view memory_type_name(unsigned type);
// The firmware's 16 UUID bytes as text; versions from 2.6 store the first three fields
// little-endian.
std::string smbios_uuid(const unsigned char* bytes, SmbiosVersion version);

// The table with the strings that tell one machine from another (serial numbers, asset tags)
// and the system UUID replaced by `mask` of the same length, placeholders left as they are; every
// structure stays where it was.
std::string mask_smbios(std::string_view table, SmbiosVersion version,
                        std::string (*mask)(std::string_view));

// Printable UTF-8 of a firmware string: blanks around it trimmed, malformed bytes replaced.
std::string firmware_text(std::string_view bytes);

}  // namespace kadmar::facts
