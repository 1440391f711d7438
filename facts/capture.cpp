#include "facts/capture.h"

#include <fstream>

#include "facts/addresses.h"
#include "facts/edid.h"
#include "facts/facts_json.h"
#include "facts/linux_files.h"
#include "facts/placeholder.h"
#include "facts/smbios.h"
#include "facts/volumes.h"
#include "facts/windows_formats.h"

namespace kadmar::facts {

namespace {

// Same length, so that offsets into a table or a descriptor stay right; never a placeholder.
std::string mask_text(std::string_view text) {
    static constexpr std::string_view pattern = "MASKED0123456789";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) out += pattern[i % pattern.size()];
    return out;
}

// A sysfs or udev value with its line end kept.
std::string mask_value(std::string_view bytes) {
    const std::string value = sysfs_value(bytes);
    if (value.empty() || is_placeholder(value)) return std::string(bytes);
    std::string out = mask_text(value);
    if (bytes.ends_with('\n')) out += '\n';
    return out;
}

std::string mask_uuid_text(std::string_view bytes) {
    const std::string value = sysfs_value(bytes);
    if (is_placeholder_uuid(value)) return std::string(bytes);
    std::string out = "4d4d4d4d-4d4d-4d4d-4d4d-4d4d4d4d4d4d";
    if (bytes.ends_with('\n')) out += '\n';
    return out;
}

// Locally administered addresses, numbered in the order the adapters come.
std::string masked_mac(int n, bool line_end) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:4d:41:53:%02x:%02x", (n >> 8) & 0xFF, n & 0xFF);  // "MAS"
    return std::string(mac) + (line_end ? "\n" : "");
}

std::string masked_edid(std::string edid) {
    if (edid.size() < 128) return edid;
    if (edid[12] || edid[13] || edid[14] || edid[15]) edid.replace(12, 4, "\x01\x00\x00\x00", 4);
    for (std::size_t at = 54; at < 126; at += 18) {
        if (edid[at] || edid[at + 1] || edid[at + 2] ||
            static_cast<unsigned char>(edid[at + 3]) != 0xFF)
            continue;
        std::string_view text = std::string_view(edid).substr(at + 5, 13);
        const auto end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end;
        edid.replace(at + 5, length, mask_text(text.substr(0, length)));
    }
    fix_edid_checksum(edid);
    edid.resize(128);  // extension blocks are not read, and may carry serials of their own
    return edid;
}

// The udev properties the facts use; a serial masked.
std::string masked_udev(std::string_view bytes) {
    std::string out;
    for (const auto& [key, value] : udev_properties(bytes)) {
        if (key == "ID_SERIAL_SHORT")
            out += "E:" + key + "=" + mask_text(value) + "\n";
        else if (key == "ID_BUS" || key == "ID_ATA_SATA" || key == "ID_MODEL_ENC" ||
                 key == "ID_PATH" || key == "ID_REVISION")
            out += "E:" + key + "=" + value + "\n";
    }
    return out;
}

bool ends_with(std::string_view name, std::string_view tail) {
    return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
}

}  // namespace

Sources masked(const Sources& sources) {
    Sources out;
    std::optional<SmbiosVersion> entry;
    if (const std::string* e = sources.bytes(linux_paths::kEntryPoint))
        entry = smbios_entry_version(*e);
    int macs = 0;
    for (const auto& [name, source] : sources.all()) {
        if (!source.bytes) {
            out.deny(name, source.why);
            continue;
        }
        const std::string& b = *source.bytes;
        std::string v = b;
        if (name == linux_paths::kTable) {
            v = entry ? mask_smbios(b, *entry, mask_text) : std::string();
        } else if (name == windows_paths::kSmbios) {
            if (auto raw = split_windows_smbios(b))
                v = b.substr(0, 8) + mask_smbios(raw->table, raw->version, mask_text) +
                    b.substr(8 + raw->table.size());
            else
                v.clear();
        } else if (name.starts_with(linux_paths::kDmiId) ||
                   name.starts_with(linux_paths::kRootStep)) {
            if (ends_with(name, "_uuid"))
                v = mask_uuid_text(b);
            else if (ends_with(name, "_serial"))
                v = mask_value(b);
        } else if (name == linux_paths::kMachineId) {
            v = mask_text(sysfs_value(b)) + "\n";
        } else if (name == windows_paths::kMachineGuid) {
            v.clear();
            for (char c : std::string_view("4d4d4d4d-4d4d-4d4d-4d4d-4d4d4d4d4d4d")) v += {c, '\0'};
            v += std::string(2, '\0');
        } else if (name.starts_with(linux_paths::kBlock) && ends_with(name, "/device/serial")) {
            v = mask_value(b);
        } else if (name.starts_with(linux_paths::kUdev)) {
            v = masked_udev(b);
        } else if ((name.starts_with(linux_paths::kNet) && ends_with(name, "/address")) ||
                   (name.starts_with(windows_paths::kAdapters) && ends_with(name, "/mac"))) {
            v = masked_mac(++macs, b.ends_with('\n'));
        } else if (name.starts_with(kLinuxAddresses) ||
                   (name.starts_with(windows_paths::kAdapters) && ends_with(name, "/addresses"))) {
            v = masked_addresses(b);
        } else if (name.starts_with(kVolumes)) {
            v = masked_volume_source(name, b);
        } else if (ends_with(name, "/edid")) {
            v = masked_edid(b);
        } else if (name.starts_with(windows_paths::kDisks) && ends_with(name, "/descriptor") &&
                   b.size() >= 28) {
            std::uint32_t at = 0;
            for (int i = 3; i >= 0; --i) at = at << 8 | static_cast<unsigned char>(b[24 + i]);
            if (at > 0 && at < b.size()) {
                const auto end = b.find('\0', at);
                const std::size_t length = (end == std::string::npos ? b.size() : end) - at;
                v.replace(at, length, mask_text(std::string_view(b).substr(at, length)));
            }
        }
        out.put(name, std::move(v));
    }
    return out;
}

bool write_capture(const Sources& sources, const std::filesystem::path& folder, bool unmasked,
                   const FactsWanted& wanted) {
    const Sources kept = unmasked ? sources : masked(sources);
    if (!save_folder(kept, folder)) return false;
    std::ofstream out(folder / std::string(kExpectedFile), std::ios::binary | std::ios::trunc);
    out << facts_json(make_facts(kept, wanted)) << '\n';
    return static_cast<bool>(out);
}

}  // namespace kadmar::facts
