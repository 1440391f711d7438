#pragma once
// The Windows program's engine: SQLite, linked into kadmar.exe. A PostgreSQL server's store is
// the Linux program's.
#include <functional>
#include <memory>
#include <string>

#include "store/database.h"

namespace kadmar {

// What is said of a PostgreSQL URI given to kadmar.exe, in the user's language.
std::u16string server_store_is_linux();

// An SQLite file (UTF-8 path), created when missing. WAL on a local disk; on a share (a UNC path
// or a network drive, where WAL's shared memory is unsafe) the rollback journal, said once
// through `warn`.
std::unique_ptr<Database> open_sqlite(const std::string& path,
                                      const std::function<void(const std::string&)>& warn);

// The same, for reading only: the file is opened read-only and never created.
std::unique_ptr<Database> open_sqlite_for_reading(const std::string& path);

// Whether a store at the full path `path` is on a share: a UNC path (\\server\share\...) or a
// drive whose type the system gives as remote (`drive_is_remote` of its root, "X:\").
bool on_share(const std::u16string& path,
              const std::function<bool(const std::u16string& root)>& drive_is_remote);

}  // namespace kadmar
