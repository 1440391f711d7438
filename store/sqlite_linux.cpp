// The SQLite engine, its library loaded on first use.
#include <sqlite3.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "base/loaded_library_linux.h"
#include "base/messages.h"
#include "store/engines_linux.h"
#include "store/store.h"
#include "store/store_file_linux.h"

namespace kadmar {
namespace {

struct Sqlite {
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

// Loaded once and kept.
const Sqlite* sqlite() {
    static const std::optional<Sqlite> loaded = []() -> std::optional<Sqlite> {
        LoadedLibrary lib("libsqlite3.so.0");
        Sqlite s{};
        lib.bind(s.open, "sqlite3_open_v2");
        lib.bind(s.close, "sqlite3_close_v2");
        lib.bind(s.prepare, "sqlite3_prepare_v2");
        lib.bind(s.bind_int64, "sqlite3_bind_int64");
        lib.bind(s.bind_text, "sqlite3_bind_text");
        lib.bind(s.bind_null, "sqlite3_bind_null");
        lib.bind(s.step, "sqlite3_step");
        lib.bind(s.reset, "sqlite3_reset");
        lib.bind(s.clear_bindings, "sqlite3_clear_bindings");
        lib.bind(s.finalize, "sqlite3_finalize");
        lib.bind(s.column_count, "sqlite3_column_count");
        lib.bind(s.column_type, "sqlite3_column_type");
        lib.bind(s.column_text, "sqlite3_column_text");
        lib.bind(s.column_bytes, "sqlite3_column_bytes");
        lib.bind(s.errmsg, "sqlite3_errmsg");
        lib.bind(s.busy_timeout, "sqlite3_busy_timeout");
        lib.bind(s.extended_result_codes, "sqlite3_extended_result_codes");
        if (!lib.complete()) return std::nullopt;
        return s;
    }();
    return loaded ? &*loaded : nullptr;
}

// File systems whose locking or shared memory WAL cannot rely on.
bool shared_file_system(const std::string& path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = ".";
    struct statfs fs {};
    if (::statfs(dir.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE
            return true;
        default:
            return false;
    }
}

class SqliteDatabase final : public Database {
  public:
    SqliteDatabase(const Sqlite& api, sqlite3* db) : api_(api), db_(db) {}
    ~SqliteDatabase() override {
        for (auto& [sql, stmt] : cache_) api_.finalize(stmt);
        api_.close(db_);
        if (kept_ >= 0) ::close(kept_);
    }
    // A descriptor of the file closed only after the engine let go of it.
    void keep_until_closed(int fd) { kept_ = fd; }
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
    void rollback() noexcept override {
        try {
            exec("ROLLBACK", {});
        } catch (const StoreError&) {
            // Nothing was begun, or SQLite rolled back already.
        }
    }

  private:
    [[noreturn]] void fail() const { throw StoreError(api_.errmsg(db_)); }

    sqlite3_stmt* statement(const std::string& sql) {
        if (const auto it = cache_.find(sql); it != cache_.end()) return it->second;
        if (cache_.size() > 64) {
            for (auto& [s, stmt] : cache_) api_.finalize(stmt);
            cache_.clear();
        }
        sqlite3_stmt* stmt = nullptr;
        if (api_.prepare(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK)
            fail();
        cache_.emplace(sql, stmt);
        return stmt;
    }

    void run(const std::string& sql, const std::vector<SqlValue>& params,
             std::vector<SqlRow>* rows) {
        sqlite3_stmt* stmt = statement(sql);
        struct Reset {
            const Sqlite& api;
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
                rc =
                    api_.bind_text(stmt, at, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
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

    const Sqlite& api_;
    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> cache_;
    int kept_ = -1;
};

std::unique_ptr<SqliteDatabase> opened(const Sqlite& api, const std::string& path, int flags) {
    sqlite3* handle = nullptr;
    const int rc = api.open(path.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = handle ? api.errmsg(handle) : "out of memory";
        if (handle) api.close(handle);
        throw StoreError(why);
    }
    auto db = std::make_unique<SqliteDatabase>(api, handle);
    api.busy_timeout(handle, kStoreBusyMs);
    return db;
}

const Sqlite& loaded_sqlite() {
    const Sqlite* api = sqlite();
    if (!api)
        throw StoreError(missing_library("the SQLite library", "libsqlite3.so.0", "libsqlite3-0"));
    return *api;
}

// Opens the judged file and reads its schema: the engine then holds the files it will use
// (a write-ahead log and its shared memory are opened by the first read), which are judged in
// turn before anything is written.
std::unique_ptr<SqliteDatabase> opened_judged(const StoreFile& file, int flags,
                                              std::int64_t& objects) {
    auto db = opened(loaded_sqlite(), file.uri, flags | SQLITE_OPEN_URI);
    const auto rows = db->query("SELECT count(*) FROM sqlite_master", {});
    objects = rows.empty() || !rows[0][0] ? 0 : std::stoll(*rows[0][0]);
    check_held_files(file);
    return db;
}

}  // namespace

std::unique_ptr<Database> open_sqlite_for_reading(const std::string& path) {
    std::int64_t objects = 0;
    return opened_judged(judge_store_file(path, StoreUse::Read), SQLITE_OPEN_READONLY, objects);
}

std::unique_ptr<Database> open_sqlite(const std::string& path,
                                      const std::function<void(const std::string&)>& warn) {
    loaded_sqlite();  // without the library no file is made
    const StoreFile file = judge_store_file(path, StoreUse::Write);
    const int setup = lock_store_setup(file, kStoreBusyMs);
    std::unique_ptr<SqliteDatabase> db;
    std::int64_t objects = 0;
    try {
        db = opened_judged(file, SQLITE_OPEN_READWRITE, objects);
    } catch (...) {
        ::close(setup);
        throw;
    }
    db->keep_until_closed(setup);
    // Only a file that holds nothing yet becomes a store; any other is this program's store or
    // is left as it is.
    const bool fresh = file.empty || objects == 0;
    if (!fresh && !store_version(*db))
        throw StoreError(to_utf8(tr(u"the database is not a store of this program")));
    if (fresh) {
        // Larger pages, a quarter of the writes (a store is written in bulk).
        db->exec("PRAGMA page_size = 16384", {});
        // The tables before the journal mode: a file left by an import killed before its first
        // commit holds no table, and is still taken for a new store.
        prepare_store(*db);
    }
    if (shared_file_system(file.path)) {
        warn(
            "the store is on a network or FUSE file system: it keeps a rollback journal, not a "
            "write-ahead log");
        db->query("PRAGMA journal_mode = DELETE", {});
    } else {
        db->query("PRAGMA journal_mode = WAL", {});
        db->exec("PRAGMA synchronous = NORMAL", {});
    }
    // The journal mode may have opened a log: judged as the first ones were.
    check_held_files(file);
    unlock_store_setup(setup);
    db->exec("PRAGMA foreign_keys = ON", {});
    // The unique key of the runs takes its hashes in no order: its pages stay in memory.
    db->exec("PRAGMA cache_size = -16384", {});
    return db;
}

}  // namespace kadmar
