#pragma once
// Physical memory of the machine and the address space of this process, in bytes.
#include "sysinfo/sys_lines.h"

namespace kadmar {

MemoryFacts read_memory();

}  // namespace kadmar
