/*
 * Tells a PostgreSQL URI by its exact lowercase scheme, and an SQLite file by its leading bytes.
 */
#include "inventory/store_target.h"

namespace kadmar {

bool is_postgres_uri(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

bool is_sqlite_header(std::string_view first_bytes) {
    return first_bytes.starts_with(kSqliteHeader);
}

}  // namespace kadmar
