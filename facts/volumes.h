#pragma once
// The volumes as the drives' reading told them (the same reading the report's drive lines come
// from), kept as sources of their own, "volumes/000/mount" and so on, so that a capture holds
// them and a replay gives them back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facts/machine_facts.h"
#include "facts/sources.h"

namespace kadmar::facts {

inline constexpr std::string_view kVolumes = "volumes";

// One volume as read; what was not read is absent.
struct VolumeReading {
    std::optional<std::string> mount, file_system, label;  // UTF-8; an empty label: none
    std::optional<std::uint32_t> serial;
    std::optional<std::uint64_t> total_bytes, free_bytes;
};

void put_volumes(Sources& sources, const std::vector<VolumeReading>& volumes);
// The volumes of the sources, in the order they were put; none put is "not found".
Fact<std::vector<Volume>> volume_facts(const Sources& sources);

// Where a capture masks: the serial, and the user's name in a mount point under /media/USER/
// or /run/media/USER/.
std::string masked_volume_source(std::string_view name, std::string_view bytes);

}  // namespace kadmar::facts
