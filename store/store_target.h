#pragma once
// What names a store rather than a report file, for both programs: a PostgreSQL URI, or a file
// that begins as every SQLite database does.
#include <string>
#include <string_view>

namespace kadmar {

// "postgresql://…" or "postgres://…" is a server, anything else a file path.
bool is_postgres_uri(std::string_view target);
// Whether the URI holds a password (after "user:" or as a password= parameter).
bool names_password(std::string_view uri);
// The URI without a password, for messages.
std::string without_password(const std::string& uri);

// The bytes an SQLite database begins with; a report never does.
inline constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
bool is_sqlite_header(std::string_view first_bytes);

}  // namespace kadmar
