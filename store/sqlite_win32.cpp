// The SQLite engine of kadmar.exe: the library linked in, the file judged by the Windows rules.
#include <sqlite3.h>
#include <windows.h>

#include "base/host_win32.h"
#include "base/messages.h"
#include "base/path_check_win32.h"
#include "store/engines_win32.h"
#include "store/sqlite_database.h"
#include "store/store.h"

namespace kadmar {
namespace {

const SqliteApi kLinked{&sqlite3_open_v2,       &sqlite3_close_v2,    &sqlite3_prepare_v2,
                        &sqlite3_bind_int64,    &sqlite3_bind_text,   &sqlite3_bind_null,
                        &sqlite3_step,          &sqlite3_reset,       &sqlite3_clear_bindings,
                        &sqlite3_finalize,      &sqlite3_column_count, &sqlite3_column_type,
                        &sqlite3_column_text,   &sqlite3_column_bytes, &sqlite3_errmsg,
                        &sqlite3_busy_timeout,  &sqlite3_extended_result_codes};

[[noreturn]] void refuse_error(DWORD err) {
    throw StoreError(to_utf8(system_reason(err)));
}

std::wstring wide(TextView t) {
    return std::wstring(t.begin(), t.end());
}

// The full path of `path`, as the engine is to be given it, once the path rule let it be used.
Text full_path(const std::string& path) {
    const std::wstring name = wide(from_utf8(path));
    const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    const DWORD got = n ? GetFullPathNameW(name.c_str(), n, full.data(), nullptr) : 0;
    if (got == 0 || got >= n) refuse_error(GetLastError());
    full.resize(got);
    Text path_text(full.begin(), full.end());
    // Before the engine opens anything there.
    if (const auto why = refused_path(path_text, PathUse::Store)) throw StoreError(to_utf8(*why));
    return path_text;
}

// The drive's root ("C:\") of a full path, for its type.
bool remote_drive(const Text& root) {
    return GetDriveTypeW(wide(root).c_str()) == DRIVE_REMOTE;
}

// A handle of the store's file holding a lock that one process at a time holds while it makes
// the file a store or sets its journal mode (two first imports would otherwise race), on a byte
// far past any the engine locks. Waits at most `wait_ms`.
HANDLE lock_store_setup(const Text& path, int wait_ms) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) refuse_error(GetLastError());
    for (int waited = 0;; waited += 10) {
        OVERLAPPED at{};
        at.OffsetHigh = 0x20000000;  // byte 2^61
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return h;
        const DWORD err = GetLastError();
        // A file system without such locks: the engine's own locks are all there is.
        if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) return h;
        if (waited >= wait_ms) {
            CloseHandle(h);
            throw StoreError(
                to_utf8(tr(u"another import has been making the file a store for too long")));
        }
        Sleep(10);
    }
}

void unlock_store_setup(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = 0x20000000;
    UnlockFileEx(h, 0, 1, 0, &at);
}

bool empty_file(HANDLE h) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(h, &size) && size.QuadPart == 0;
}

}  // namespace

std::u16string server_store_is_linux() {
    return tr(u"a PostgreSQL store is the Linux program's; kadmar.exe keeps its store in an SQLite "
              u"file");
}

bool on_share(const std::u16string& path,
              const std::function<bool(const std::u16string& root)>& drive_is_remote) {
    // \\server\share\... and its long form \\?\UNC\server\share\...
    if (path.starts_with(u"\\\\?\\UNC\\") || path.starts_with(u"\\\\?\\unc\\")) return true;
    if (path.starts_with(u"\\\\?\\")) return on_share(path.substr(4), drive_is_remote);
    if (path.size() >= 2 && (path[0] == u'\\' || path[0] == u'/') &&
        (path[1] == u'\\' || path[1] == u'/'))
        return true;
    if (path.size() >= 2 && path[1] == u':') return drive_is_remote(path.substr(0, 2) + u"\\");
    return false;
}

std::unique_ptr<Database> open_sqlite_for_reading(const std::string& path) {
    const Text full = full_path(path);
    return open_sqlite_file(kLinked, to_utf8(full), SQLITE_OPEN_READONLY);
}

std::unique_ptr<Database> open_sqlite(const std::string& path,
                                      const std::function<void(const std::string&)>& warn) {
    const Text full = full_path(path);
    const HANDLE setup = lock_store_setup(full, kStoreBusyMs);
    const bool empty = empty_file(setup);
    std::unique_ptr<SqliteDatabase> db;
    try {
        db = open_sqlite_file(kLinked, to_utf8(full), SQLITE_OPEN_READWRITE);
    } catch (...) {
        CloseHandle(setup);
        throw;
    }
    db->when_closed([setup] { CloseHandle(setup); });
    set_up_sqlite_store(*db, empty || schema_objects(*db) == 0, on_share(full, remote_drive),
                        warn, [&] { unlock_store_setup(setup); });
    return db;
}

}  // namespace kadmar
