#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kadmar {

struct PhysicalMemory {
    std::optional<std::uint64_t> total, available;  // bytes
};

// MemTotal and MemAvailable of a /proc/meminfo text. Where MemAvailable is missing (old
// kernels) or unreasonable (zero or above the total, as in some containers), it is estimated
// as MemFree + Buffers + Cached + SReclaimable - Shmem.
PhysicalMemory physical_from_meminfo(std::string_view meminfo);

// The end of the user address space: the highest mapping's end rounded up to a power of two,
// from a /proc/self/maps text; absent when no mapping parses.
std::optional<std::uint64_t> address_space_from_maps(std::string_view maps);
// The bytes mapped (the kernel's VmSize): the sum of the same text's mappings.
std::uint64_t mapped_from_maps(std::string_view maps);

}  // namespace kadmar
