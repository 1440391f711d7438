#pragma once
// kadmar --read FILE... --into DB: each file into the store, one transaction per file, one
// summary line per file through `note`; the same run on both OSes, whose files (into_<os>.cpp)
// open the sources and the store. Names are native strings: the locale's bytes on Linux, UTF-8
// on Windows.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "store/database.h"
#include "store/store.h"

namespace kadmar {

// 0, 1 when a stored run is not complete, 2 when a file could not be read or the store used.
// `lock_wait`: how long an import waits for another import of a server's store. Each file's runs
// take their facts from `facts_file`, else from the facts file beside it where there is one.
int read_into(const std::vector<std::string>& files, const std::string& target,
              const std::function<void(const Text& line)>& note,
              std::chrono::milliseconds lock_wait = kServerLockWait,
              const std::optional<std::string>& facts_file = std::nullopt);

// This OS's side of it.
// The file by its canonical path, opened for reading; nullptr and `why` when it cannot be.
std::unique_ptr<SourceFile> open_source(const std::string& file, std::string& why);
// The file named `name` in the folder of the canonical path `file`.
std::string path_beside(const std::string& file, const char* name);
// A native string as shown in a message.
Text shown_name(const std::string& native);
// The store to import into, made when it is a new file; `shared` is said once when it keeps a
// rollback journal. Throws StoreError.
std::unique_ptr<Database> open_import_store(const std::string& target,
                                            std::chrono::milliseconds lock_wait,
                                            const std::function<void()>& shared);

}  // namespace kadmar
