#pragma once
// A run's raw sources as a folder a replay reads (--capture): a user's machine becomes a case of
// the corpus as it is. Masked unless asked otherwise: serial numbers, UUIDs, the installation's
// id and MAC addresses are replaced by made-up values of the same form.
#include <filesystem>

#include "facts/assemble.h"
#include "facts/sources.h"

namespace kadmar::facts {

// The sources with what tells this machine from another masked; an EDID keeps a good checksum.
// Only the udev properties the facts use are kept (the others repeat the serials).
Sources masked(const Sources& sources);

// The sources (masked unless `unmasked`) into `folder`, with facts.json made from exactly those
// bytes: a replay of the folder gives the facts it holds.
bool write_capture(const Sources& sources, const std::filesystem::path& folder, bool unmasked,
                   const FactsWanted& wanted);

}  // namespace kadmar::facts
