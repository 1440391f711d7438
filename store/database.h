#pragma once
// A connection to the store's database engine: what the import needs of SQLite and PostgreSQL
// alike. Every value goes to the engine as a bound parameter ("?" in the statement text).
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace kadmar {

// NULL, an integer, a text or a truth value.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string, bool>;
// A result row: each column as text ("1"/"0" for truth values), nullopt for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

// What went wrong with the engine, in one line, never with a password in it.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A result column's text as a number; nothing for NULL or a text that is not one.
inline std::optional<std::int64_t> column_int(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::int64_t v = 0;
    const auto r = std::from_chars(text->data(), text->data() + text->size(), v);
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

inline std::optional<std::uint64_t> column_uint(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::uint64_t v = 0;
    const auto r = std::from_chars(text->data(), text->data() + text->size(), v);
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

enum class Engine { Sqlite, Postgres };

// How long an import waits for another import of a server's store, by default.
inline constexpr std::chrono::milliseconds kServerLockWait = std::chrono::seconds(30);

class Database {
  public:
    virtual ~Database() = default;
    virtual Engine engine() const = 0;
    // Both throw StoreError.
    virtual void exec(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    virtual std::vector<SqlRow> query(const std::string& sql,
                                      const std::vector<SqlValue>& params = {}) = 0;
    // A transaction that no other writer of the store runs beside: the next writer waits.
    virtual void begin_writing() = 0;
    // A transaction that writes nothing and sees one state of the store throughout, however
    // writers go on beside it. Ended by rollback().
    virtual void begin_reading() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
};

}  // namespace kadmar
