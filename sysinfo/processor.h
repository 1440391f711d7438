#pragma once
#include "sysinfo/sys_lines.h"

namespace kadmar {

ProcessorFacts read_processor();

}  // namespace kadmar
