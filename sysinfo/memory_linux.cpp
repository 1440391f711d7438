// Memory on Linux: physical from /proc/meminfo; virtual is this process's user address space
// (capped by RLIMIT_AS) and what of it is not yet mapped (VmSize).
#include "sysinfo/memory_linux.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "base/small_file_linux.h"
#include "sysinfo/memory.h"

namespace kadmar {
namespace {

// The lines of `text`, each handed to `take` without its line end.
template <class Take>
void each_line(std::string_view text, Take take) {
    while (!text.empty()) {
        // Without a newline find gives npos, so the minimum makes the rest of the text the last
        // line; empty lines are handed on too.
        const auto end = std::min(text.find('\n'), text.size());
        take(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

std::string_view without_blanks(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// "Key:   123 kB" lines, in bytes.
std::map<std::string, std::uint64_t, std::less<>> kb_fields(std::string_view text) {
    std::map<std::string, std::uint64_t, std::less<>> out;
    each_line(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view value = without_blanks(line.substr(colon + 1));
        std::uint64_t n = 0;
        // from_chars skips no blanks, so the value is trimmed first; rest then points just behind
        // the digits, where the unit begins. A number too large for 64 bits drops the line.
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (error != std::errc() || rest == value.data()) return;
        const std::string_view unit = without_blanks(
            std::string_view(rest, static_cast<std::size_t>(value.data() + value.size() - rest)));
        // A line without kB is a plain count and stays unscaled, while "2048 kB" becomes 2097152.
        // A repeated key keeps its last value.
        out[std::string(line.substr(0, colon))] = unit == "kB" ? n * 1024 : n;
    });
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
    // Without a total there is nothing to check against, and MemAvailable is passed on as read.
    if (m.total && (!m.available || *m.available == 0 || *m.available > *m.total)) {
        const auto free = get("MemFree");
        // An unreasonable figure is dropped rather than reported when no estimate can be made.
        if (!free) {
            m.available.reset();
        } else {
            const std::uint64_t plus = *free + get("Buffers").value_or(0) +
                                       get("Cached").value_or(0) + get("SReclaimable").value_or(0);
            // Shared memory is counted in Cached but cannot simply be dropped, so it comes off
            // again. With 100 free, 50 buffers, 300 cached, 50 reclaimable and 200 shared, 300
            // remain; the comparison keeps the unsigned difference from wrapping.
            const std::uint64_t shmem = get("Shmem").value_or(0);
            m.available = std::min(*m.total, plus > shmem ? plus - shmem : 0);
        }
    }
    return m;
}

namespace {

// Each mapping of a /proc/self/maps text as its start and end; the kernel's [vsyscall] page,
// which is no mapping of the process's own, left out.
template <class Take>
void each_mapping(std::string_view maps, Take take) {
    each_line(maps, [&](std::string_view line) {
        // On x86-64 this page lies near the top of the 64-bit range and would push the rounded
        // address space up to 2^63.
        if (line.find("[vsyscall]") != std::string_view::npos) return;
        const auto dash = line.find('-');
        const auto blank = line.find(' ');
        if (dash == std::string_view::npos || blank == std::string_view::npos || blank < dash)
            return;
        std::uint64_t start = 0, end = 0;
        // The start must be hexadecimal right up to the dash; for the end one digit is enough.
        if (std::from_chars(line.data(), line.data() + dash, start, 16).ptr != line.data() + dash)
            return;
        const char* first = line.data() + dash + 1;
        if (std::from_chars(first, line.data() + blank, end, 16).ptr == first) return;
        take(start, end);
    });
}

}  // namespace

std::optional<std::uint64_t> address_space_from_maps(std::string_view maps) {
    std::optional<std::uint64_t> top;
    each_mapping(maps, [&](std::uint64_t, std::uint64_t end) {
        if (!top || end > *top) top = end;
    });
    if (!top || *top == 0) return std::nullopt;
    // A highest end of 0x7ffffffff000 gives 0x800000000000, or 2^47; an exact power of two stays
    // as it is. The bound at 2^63 stops the shift from turning p into zero and looping forever.
    std::uint64_t p = 1;
    while (p < *top && p < (std::uint64_t{1} << 63)) p <<= 1;
    return p;
}

std::uint64_t mapped_from_maps(std::string_view maps) {
    std::uint64_t mapped = 0;
    each_mapping(maps, [&](std::uint64_t start, std::uint64_t end) {
        if (end > start) mapped += end - start;
    });
    return mapped;
}

MemoryFacts read_memory() {
    MemoryFacts m;
    const auto phys = physical_from_meminfo(read_small_file("/proc/meminfo"));
    m.total_physical = phys.total;
    m.available_physical = phys.available;
    const std::string maps = read_small_file("/proc/self/maps");
    auto space = address_space_from_maps(maps);
    struct rlimit lim {};
    if (space && ::getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        space = std::min<std::uint64_t>(*space, lim.rlim_cur);
    m.total_virtual = space;
    // What is mapped is the sum of the mappings (the kernel's VmSize), read in the same text.
    if (space) {
        const std::uint64_t used = mapped_from_maps(maps);
        // The mappings can exceed a limit lowered after they were made, so the difference stops at
        // zero.
        m.available_virtual = *space > used ? *space - used : 0;
    }
    return m;
}

}  // namespace kadmar
