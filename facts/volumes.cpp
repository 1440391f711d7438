/*
 * Turns volume readings into numbered text sources, and such sources back into typed facts.
 * put_volumes writes six sources for a volume under its own numbered folder; volume_facts lists
 * those folders and reads the same six, so the attribute names in the two must match. A value that
 * was not read is stored as a refusal, and its reason comes back as the reason of the unknown
 * fact. masked_volume_source stands apart and works on the name and bytes of a single source.
 */
#include "facts/volumes.h"

#include <charconv>
#include <cstdio>

#include "facts/linux_files.h"

namespace kadmar::facts {

namespace {

constexpr std::string_view kNotTold = "not told";

std::string serial_text(std::uint32_t serial) {
    char out[10];
    // High half first: 0x1A2B3C4D gives "1A2B-3C4D", nine characters that fill the buffer together
    // with the NUL.
    std::snprintf(out, sizeof out, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                  static_cast<unsigned>(serial & 0xFFFF));
    return out;
}

std::string file_of(std::size_t index, std::string_view attr) {
    char number[12];
    // The zeros make the map's text order the numeric one, "002" before "010", for indexes up to
    // 999; volume_facts depends on it to return the volumes as they were put.
    std::snprintf(number, sizeof number, "%03zu", index);
    std::string out(kVolumes);
    out += '/';
    out += number;
    out += '/';
    out += attr;
    return out;
}

void text(const Sources& src, const std::string& name, TextFact& into) {
    const Source s = src.get(name);
    if (!s.bytes) {
        into.unknown(s.why);
        return;
    }
    std::string v = sysfs_value(*s.bytes);
    // A source that was read but holds no value is "not set", which keeps it apart from one that
    // carries a reason for having no bytes.
    if (v.empty())
        into.unknown("not set");
    else
        into.set(std::move(v));
}

void number(const Sources& src, const std::string& name, NumberFact& into) {
    const Source s = src.get(name);
    if (!s.bytes) {
        into.unknown(s.why);
        return;
    }
    const std::string v = sysfs_value(*s.bytes);
    std::uint64_t n = 0;
    // The parse has to end exactly where the value ends: "12 GB" stops at the blank and is not
    // told, rather than taken as 12.
    if (!v.empty() && std::from_chars(v.data(), v.data() + v.size(), n).ptr == v.data() + v.size())
        into.set(n);
    else
        into.unknown(kNotTold);
}

}  // namespace

void put_volumes(Sources& sources, const std::vector<VolumeReading>& volumes) {
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const VolumeReading& v = volumes[i];
        auto put = [&](std::string_view attr, const std::optional<std::string>& value) {
            if (value)
                sources.put(file_of(i, attr), *value + "\n");
            else
                sources.deny(file_of(i, attr), std::string(kNotTold));
        };
        auto put_number = [&](std::string_view attr, std::optional<std::uint64_t> value) {
            put(attr, value ? std::optional(std::to_string(*value)) : std::nullopt);
        };
        put("mount", v.mount);
        put("file_system", v.file_system);
        put("label", v.label);
        put("serial", v.serial ? std::optional(serial_text(*v.serial)) : std::nullopt);
        put_number("total_bytes", v.total_bytes);
        put_number("free_bytes", v.free_bytes);
    }
}

Fact<std::vector<Volume>> volume_facts(const Sources& src) {
    Fact<std::vector<Volume>> out;
    const auto names = src.children(kVolumes);
    if (names.empty()) {
        out.unknown(kNotFound);
        return out;
    }
    std::vector<Volume> volumes;
    for (const std::string& n : names) {
        const std::string base = std::string(kVolumes) + "/" + n + "/";
        Volume v;
        text(src, base + "mount", v.mount);
        text(src, base + "file_system", v.file_system);
        text(src, base + "label", v.label);
        text(src, base + "serial", v.serial);
        number(src, base + "total_bytes", v.total_bytes);
        number(src, base + "free_bytes", v.free_bytes);
        volumes.push_back(std::move(v));
    }
    out.set(std::move(volumes));
    return out;
}

std::string masked_volume_source(std::string_view name, std::string_view bytes) {
    // The replacement keeps the shape serial_text writes, so a masked source still reads as a
    // serial. An empty one is passed through, so that its absence still shows.
    if (name.ends_with("/serial")) return sysfs_value(bytes).empty() ? std::string(bytes) : "4D4D-4D4D\n";
    if (!name.ends_with("/mount")) return std::string(bytes);
    std::string out(bytes);
    for (std::string_view top : {"/media/", "/run/media/"}) {
        if (!out.starts_with(top)) continue;
        const std::size_t from = top.size();
        // Only the first name after the prefix is overwritten, and its length is kept:
        // "/media/anna/usb" becomes "/media/mask/usb", and a longer name repeats the pattern.
        // Stopping at a newline as well keeps the line end when nothing follows the name.
        std::size_t to = out.find_first_of("/\n", from);
        if (to == std::string::npos) to = out.size();
        static constexpr std::string_view pattern = "masked";
        for (std::size_t i = from; i < to; ++i) out[i] = pattern[(i - from) % pattern.size()];
        break;
    }
    return out;
}

}  // namespace kadmar::facts
