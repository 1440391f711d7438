#pragma once
// A display's EDID base block (versions 1.3 and 1.4): who made it, which model, its serial,
// when it was made, its size and its native resolution.
#include <string>
#include <string_view>

#include "facts/machine_facts.h"

namespace kadmar::facts {

// The monitor from the first 128 bytes; a block with a wrong header or checksum gives a monitor
// whose facts are unknown with that reason. Extension blocks are not read.
Monitor parse_edid(std::string_view edid);

// The base block's checksum byte recomputed, after a change to its bytes.
void fix_edid_checksum(std::string& edid);

}  // namespace kadmar::facts
