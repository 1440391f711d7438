/*
 * Turns a PostgreSQL URI away before opening anything, otherwise opens the target as SQLite for
 * read_store; a StoreError from either step becomes the returned text.
 */
#include "read/read_store_win32.h"

#include "base/messages.h"
#include "read/stored_runs.h"
#include "store/engines_win32.h"
#include "store/store_target.h"

namespace kadmar {

std::variant<ReadSummary, Text> read_store_at(const std::string& target, const ReadOutput& output,
                                              const WriteBytes& write) {
    if (is_postgres_uri(target)) return server_store_is_linux();
    try {
        auto db = open_sqlite_for_reading(target);
        return read_store(*db, write, output);
    } catch (const StoreError& e) {
        return from_utf8(e.what());
    }
}

}  // namespace kadmar
