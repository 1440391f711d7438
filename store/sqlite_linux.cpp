// The SQLite engine, its library loaded on first use.
#include <sqlite3.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "base/loaded_library_linux.h"
#include "base/messages.h"
#include "store/engines_linux.h"
#include "store/sqlite_database.h"
#include "store/store.h"
#include "store/store_file_linux.h"

namespace kadmar {
namespace {

// Loaded once and kept.
const SqliteApi* sqlite() {
    static const std::optional<SqliteApi> loaded = []() -> std::optional<SqliteApi> {
        LoadedLibrary lib("libsqlite3.so.0");
        SqliteApi s{};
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

const SqliteApi& loaded_sqlite() {
    const SqliteApi* api = sqlite();
    if (!api)
        throw StoreError(missing_library("the SQLite library", "libsqlite3.so.0", "libsqlite3-0"));
    return *api;
}

// Opens the judged file and reads its schema: the engine then holds the files it will use
// (a write-ahead log and its shared memory are opened by the first read), which are judged in
// turn before anything is written.
std::unique_ptr<SqliteDatabase> opened_judged(const StoreFile& file, int flags,
                                              std::int64_t& objects) {
    auto db = open_sqlite_file(loaded_sqlite(), file.uri, flags | SQLITE_OPEN_URI);
    objects = schema_objects(*db);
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
    db->when_closed([setup] { ::close(setup); });
    set_up_sqlite_store(*db, file.empty || objects == 0, shared_file_system(file.path), warn, [&] {
        // The journal mode may have opened a log: judged as the first ones were.
        check_held_files(file);
        unlock_store_setup(setup);
    });
    return db;
}

}  // namespace kadmar
