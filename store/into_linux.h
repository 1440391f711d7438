#pragma once
// kadmar --read FILE... --into DB on Linux: each file (native path bytes) into the store, one
// transaction per file, one summary line per file through `note`.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "store/engines_linux.h"
#include "store/store.h"

namespace kadmar {

// The file by its canonical path, opened for reading; nullptr and `why` when it cannot be.
std::unique_ptr<SourceFile> open_source(const std::string& file, std::string& why);

// 0, 1 when a stored run is not complete, 2 when a file could not be read or the store used.
// `lock_wait`: how long an import waits for another import of a server's store. Each file's runs
// take their facts from `facts_file`, else from the facts file beside it where there is one.
int read_into(const std::vector<std::string>& files, const std::string& target,
              const std::function<void(const Text& line)>& note,
              std::chrono::milliseconds lock_wait = kServerLockWait,
              const std::optional<std::string>& facts_file = std::nullopt);

}  // namespace kadmar
