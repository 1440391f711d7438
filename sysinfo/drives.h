#pragma once
// The drives of this machine, in a stable order.
#include <chrono>
#include <vector>

#include "sysinfo/drive_lines.h"

namespace kadmar {

// A drive whose queries do not answer within `deadline` (a stale network mount) still gets its
// entry; what did not answer is absent.
std::vector<DriveFacts> read_drives(std::chrono::milliseconds deadline = std::chrono::seconds(3));

}  // namespace kadmar
