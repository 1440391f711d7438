// Memory on Windows: the machine's physical memory and this process's address space, in 64-bit
// counts, so that figures above 2 GB come out whole.
#include <windows.h>

#include "sysinfo/memory.h"

namespace kadmar {

MemoryFacts read_memory() {
    MEMORYSTATUSEX s{};
    s.dwLength = sizeof s;
    if (!GlobalMemoryStatusEx(&s)) return {};
    return {s.ullTotalPhys, s.ullAvailPhys, s.ullTotalVirtual, s.ullAvailVirtual};
}

}  // namespace kadmar
