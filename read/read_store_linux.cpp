/*
 * Opens the target as PostgreSQL when it is such a URI, otherwise as an SQLite file, and passes it
 * to read_store; a StoreError from either step becomes the returned text.
 */
#include "read/read_store_linux.h"

#include "base/messages.h"
#include "base/native_linux.h"
#include "read/stored_runs.h"
#include "store/engines_linux.h"

namespace kadmar {

std::variant<ReadSummary, Text> read_store_at(const std::string& target, const ReadOutput& output,
                                              const WriteBytes& write) {
    try {
        auto db = is_postgres_uri(target) ? open_postgres(target) : open_sqlite_for_reading(target);
        return read_store(*db, write, output);
    } catch (const StoreError& e) {
        return from_utf8(e.what());
    }
}

}  // namespace kadmar
