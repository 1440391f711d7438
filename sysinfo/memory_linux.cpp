// Memory on Linux: physical from /proc/meminfo; virtual is this process's user address space
// (capped by RLIMIT_AS) and what of it is not yet mapped (VmSize).
#include "sysinfo/memory_linux.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sysinfo/memory.h"

namespace kadmar {
namespace {

std::string read_text(const char* path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// "Key:   123 kB" lines, in bytes.
std::map<std::string, std::uint64_t> kb_fields(std::string_view text) {
    std::map<std::string, std::uint64_t> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream v(line.substr(colon + 1));
        std::uint64_t n = 0;
        std::string unit;
        if (!(v >> n)) continue;
        v >> unit;
        out[line.substr(0, colon)] = unit == "kB" ? n * 1024 : n;
    }
    return out;
}

}  // namespace

PhysicalMemory physical_from_meminfo(std::string_view meminfo) {
    const auto f = kb_fields(meminfo);
    auto get = [&](const char* k) -> std::optional<std::uint64_t> {
        const auto it = f.find(k);
        if (it == f.end()) return std::nullopt;
        return it->second;
    };
    PhysicalMemory m;
    m.total = get("MemTotal");
    m.available = get("MemAvailable");
    if (m.total && (!m.available || *m.available == 0 || *m.available > *m.total)) {
        const auto free = get("MemFree");
        if (!free) {
            m.available.reset();
        } else {
            const std::uint64_t plus = *free + get("Buffers").value_or(0) +
                                       get("Cached").value_or(0) + get("SReclaimable").value_or(0);
            const std::uint64_t shmem = get("Shmem").value_or(0);
            m.available = std::min(*m.total, plus > shmem ? plus - shmem : 0);
        }
    }
    return m;
}

std::optional<std::uint64_t> address_space_from_maps(std::string_view maps) {
    std::optional<std::uint64_t> top;
    std::istringstream in{std::string(maps)};
    for (std::string line; std::getline(in, line);) {
        if (line.find("[vsyscall]") != std::string::npos) continue;  // kernel page, not user
        const auto dash = line.find('-');
        const auto blank = line.find(' ');
        if (dash == std::string::npos || blank == std::string::npos || blank < dash) continue;
        const std::uint64_t end = std::stoull(line.substr(dash + 1, blank - dash - 1), nullptr, 16);
        if (!top || end > *top) top = end;
    }
    if (!top || *top == 0) return std::nullopt;
    std::uint64_t p = 1;
    while (p < *top && p < (std::uint64_t{1} << 63)) p <<= 1;
    return p;
}

MemoryFacts read_memory() {
    MemoryFacts m;
    const auto phys = physical_from_meminfo(read_text("/proc/meminfo"));
    m.total_physical = phys.total;
    m.available_physical = phys.available;
    auto space = address_space_from_maps(read_text("/proc/self/maps"));
    struct rlimit lim {};
    if (space && ::getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        space = std::min<std::uint64_t>(*space, lim.rlim_cur);
    m.total_virtual = space;
    const auto status = kb_fields(read_text("/proc/self/status"));
    if (const auto used = status.find("VmSize"); space && used != status.end())
        m.available_virtual = *space > used->second ? *space - used->second : 0;
    return m;
}

}  // namespace kadmar
