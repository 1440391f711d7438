#pragma once
// This system's raw sources of the facts. On Linux every file is read under `root` ("/" on a
// machine; a corpus folder in the tests); a file this user may not read is kept as "needs
// root". On Windows `root` is unused: the sources are the system's APIs.
#include <filesystem>

#include "facts/assemble.h"
#include "facts/sources.h"

namespace kadmar::facts {

Sources fetch_sources(const std::filesystem::path& root, const FactsWanted& wanted);

}  // namespace kadmar::facts
