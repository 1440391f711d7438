#include "store/sqlite_database.h"

#include "base/messages.h"
#include "store/store.h"

namespace kadmar {

SqliteDatabase::~SqliteDatabase() {
    for (auto& [sql, stmt] : cache_) api_.finalize(stmt);
    api_.close(db_);
    if (closed_) closed_();
}

void SqliteDatabase::rollback() noexcept {
    try {
        exec("ROLLBACK", {});
    } catch (const StoreError&) {
        // Nothing was begun, or SQLite rolled back already.
    }
}

void SqliteDatabase::fail() const {
    throw StoreError(api_.errmsg(db_));
}

sqlite3_stmt* SqliteDatabase::statement(const std::string& sql) {
    if (const auto it = cache_.find(sql); it != cache_.end()) return it->second;
    if (cache_.size() > 64) {
        for (auto& [s, stmt] : cache_) api_.finalize(stmt);
        cache_.clear();
    }
    sqlite3_stmt* stmt = nullptr;
    if (api_.prepare(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail();
    cache_.emplace(sql, stmt);
    return stmt;
}

void SqliteDatabase::run(const std::string& sql, const std::vector<SqlValue>& params,
                         std::vector<SqlRow>* rows) {
    sqlite3_stmt* stmt = statement(sql);
    struct Reset {
        const SqliteApi& api;
        sqlite3_stmt* stmt;
        ~Reset() {
            api.reset(stmt);
            api.clear_bindings(stmt);
        }
    } reset{api_, stmt};
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<std::int64_t>(&params[i]))
            rc = api_.bind_int64(stmt, at, *n);
        else if (const auto* b = std::get_if<bool>(&params[i]))
            rc = api_.bind_int64(stmt, at, *b ? 1 : 0);
        else if (const auto* t = std::get_if<std::string>(&params[i]))
            rc = api_.bind_text(stmt, at, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
        else
            rc = api_.bind_null(stmt, at);
        if (rc != SQLITE_OK) fail();
    }
    for (;;) {
        const int rc = api_.step(stmt);
        if (rc == SQLITE_DONE) return;
        if (rc != SQLITE_ROW) fail();
        if (!rows) continue;
        SqlRow row;
        const int n = api_.column_count(stmt);
        for (int c = 0; c < n; ++c) {
            if (api_.column_type(stmt, c) == SQLITE_NULL) {
                row.emplace_back();
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(api_.column_text(stmt, c));
            row.emplace_back(
                std::string(text, static_cast<std::size_t>(api_.column_bytes(stmt, c))));
        }
        rows->push_back(std::move(row));
    }
}

std::unique_ptr<SqliteDatabase> open_sqlite_file(const SqliteApi& api, const std::string& name,
                                                 int flags) {
    sqlite3* handle = nullptr;
    const int rc = api.open(name.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = handle ? api.errmsg(handle) : "out of memory";
        if (handle) api.close(handle);
        throw StoreError(why);
    }
    auto db = std::make_unique<SqliteDatabase>(api, handle);
    api.busy_timeout(handle, kStoreBusyMs);
    return db;
}

std::int64_t schema_objects(Database& db) {
    const auto rows = db.query("SELECT count(*) FROM sqlite_master", {});
    return rows.empty() ? 0 : column_int(rows[0][0]).value_or(0);
}

void set_up_sqlite_store(SqliteDatabase& db, bool fresh, bool shared,
                         const std::function<void(const std::string&)>& warn,
                         const std::function<void()>& journal_set) {
    // Only a file that holds nothing yet becomes a store; any other is this program's store or
    // is left as it is.
    if (!fresh && !store_version(db))
        throw StoreError(to_utf8(tr(u"the database is not a store of this program")));
    if (fresh) {
        // Larger pages, a quarter of the writes (a store is written in bulk).
        db.exec("PRAGMA page_size = 16384", {});
        // The tables before the journal mode: a file left by an import killed before its first
        // commit holds no table, and is still taken for a new store.
        prepare_store(db);
    }
    if (shared) {
        warn(
            "the store is on a network or FUSE file system: it keeps a rollback journal, not a "
            "write-ahead log");
        db.query("PRAGMA journal_mode = DELETE", {});
    } else {
        db.query("PRAGMA journal_mode = WAL", {});
        db.exec("PRAGMA synchronous = NORMAL", {});
    }
    if (journal_set) journal_set();
    db.exec("PRAGMA foreign_keys = ON", {});
    // The unique key of the runs takes its hashes in no order: its pages stay in memory.
    db.exec("PRAGMA cache_size = -16384", {});
}

}  // namespace kadmar
