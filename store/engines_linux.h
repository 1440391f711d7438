#pragma once
// The two engines behind Database, each client library loaded when a store is opened, so a
// program that opens none maps neither.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "store/database.h"
#include "store/sqlite_database.h"
#include "store/store_target.h"

namespace kadmar {

// An SQLite file, created when missing. WAL on a local file system; on a network or FUSE file
// system (where WAL's shared memory is unsafe) the rollback journal, said once through `warn`.
std::unique_ptr<Database> open_sqlite(const std::string& path,
                                      const std::function<void(const std::string&)>& warn);

// A PostgreSQL server by its URI; the PG* variables and ~/.pgpass fill in what it lacks, as for
// psql. Errors never carry the password. Connecting waits at most 10 s unless the URI sets
// connect_timeout; a server silent for 60 s ends any call; begin_writing() waits for another
// writer at most `lock_wait`.
std::unique_ptr<Database> open_postgres(const std::string& uri,
                                        std::chrono::milliseconds lock_wait = kServerLockWait);

// The same, for reading only: SQLite opens the file read-only and never creates it.
std::unique_ptr<Database> open_sqlite_for_reading(const std::string& path);

}  // namespace kadmar
