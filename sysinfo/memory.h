#pragma once
// Physical memory of the machine and the address space of this process, in bytes.
#include <cstdint>
#include <optional>

namespace kadmar {

struct MemoryFacts {
    std::optional<std::uint64_t> total_physical, available_physical;
    std::optional<std::uint64_t> total_virtual, available_virtual;  // the process's address space
};

MemoryFacts read_memory();

}  // namespace kadmar
