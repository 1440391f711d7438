#pragma once
// An SQLite connection behind Database, and what makes a file a store, for both programs: they
// differ only in how they reach the library (loaded at run time on Linux, linked into
// kadmar.exe) and in how they judge the file before the engine opens it.
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "store/database.h"

namespace kadmar {

// The library's functions that the store uses.
struct SqliteApi {
    decltype(&sqlite3_open_v2) open;
    decltype(&sqlite3_close_v2) close;
    decltype(&sqlite3_prepare_v2) prepare;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_bind_text) bind_text;
    decltype(&sqlite3_bind_null) bind_null;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_column_count) column_count;
    decltype(&sqlite3_column_type) column_type;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_bytes) column_bytes;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_extended_result_codes) extended_result_codes;
};

class SqliteDatabase final : public Database {
  public:
    SqliteDatabase(const SqliteApi& api, sqlite3* db) : api_(api), db_(db) {}
    ~SqliteDatabase() override;
    // Run once the engine let go of the file (a lock the setup holds goes with it).
    void when_closed(std::function<void()> then) { closed_ = std::move(then); }
    Engine engine() const override { return Engine::Sqlite; }

    void exec(const std::string& sql, const std::vector<SqlValue>& params) override {
        run(sql, params, nullptr);
    }
    std::vector<SqlRow> query(const std::string& sql,
                              const std::vector<SqlValue>& params) override {
        std::vector<SqlRow> rows;
        run(sql, params, &rows);
        return rows;
    }
    void begin_writing() override { exec("BEGIN IMMEDIATE", {}); }
    // A deferred transaction takes its snapshot at its first read and keeps it (WAL).
    void begin_reading() override { exec("BEGIN", {}); }
    void commit() override { exec("COMMIT", {}); }
    void rollback() noexcept override;

  private:
    [[noreturn]] void fail() const;
    sqlite3_stmt* statement(const std::string& sql);
    void run(const std::string& sql, const std::vector<SqlValue>& params,
             std::vector<SqlRow>* rows);

    const SqliteApi& api_;
    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> cache_;
    std::function<void()> closed_;
};

// How long a writer waits for another writer of the same store.
inline constexpr int kStoreBusyMs = 120'000;

// The file (a path or a file: URI, as `flags` say) opened by the engine, writers waiting
// kStoreBusyMs for each other. Throws StoreError.
std::unique_ptr<SqliteDatabase> open_sqlite_file(const SqliteApi& api, const std::string& name,
                                                 int flags);

// How many objects the database's schema holds: 0 for a file that is no database yet.
std::int64_t schema_objects(Database& db);

// Makes a database that holds nothing (`fresh`) a store, or checks that it is one of this
// program's (StoreError otherwise), then sets the journal: the rollback journal where the file
// is on a share (`shared`: WAL's shared memory is unsafe there), said once through `warn`, WAL
// elsewhere. `journal_set` runs right after, before the connection's own settings.
void set_up_sqlite_store(SqliteDatabase& db, bool fresh, bool shared,
                         const std::function<void(const std::string&)>& warn,
                         const std::function<void()>& journal_set);

}  // namespace kadmar
