#pragma once
// A record as the store's columns, made from the record's field tables (inventory/fields.h):
// the runs table's columns of a record's facts, the values a run's row gets, and the record read
// back from a row by its columns' names; the same for a drive.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/reader.h"
#include "store/database.h"

namespace kadmar::schema {

// The columns of a record's facts, in the field table's order.
const std::vector<std::string_view>& record_columns();
// The same with their types, as CREATE TABLE lists them: the lists are JSON text, jsonb in
// PostgreSQL.
std::string record_column_types(Engine engine);
// Appends the record's facts, in record_columns()' order.
void add_record_values(std::vector<SqlValue>& row, const InventoryRecord& r);

// Reads records from the rows of a query whose columns are `columns` (by name; those not of a
// record are passed over). Throws StoreError for a list the store cannot hold.
class RecordRows {
  public:
    explicit RecordRows(const std::vector<std::string_view>& columns);
    // The record's facts from the row; its drives, hosts and fonts are rows of their own.
    InventoryRecord record(const SqlRow& row) const;
    // The place of a column among the query's.
    std::size_t at(std::string_view column) const;

  private:
    std::map<std::string_view, std::size_t> places_;
};

// The drives table's columns of a drive's facts, in the drive table's order.
const std::vector<std::string_view>& drive_columns();
std::string drive_column_types();
void add_drive_values(std::vector<SqlValue>& row, const InventoryDrive& d);
// The drive whose facts are the row's columns from `first` on, in drive_columns()' order.
InventoryDrive drive_of(const SqlRow& row, std::size_t first = 0);

// A value as a column takes it; a figure beyond what a signed 64-bit column holds is not stored
// rather than wrapped.
SqlValue sql_value(const std::optional<std::string>& v);
SqlValue sql_value(const std::optional<std::uint64_t>& v);
SqlValue sql_value(const std::optional<std::int64_t>& v);
SqlValue sql_value(std::uint64_t v);

// A list as the store keeps it: the JSON array of its texts (and nulls), and back. A text of
// another shape is refused (StoreError) rather than guessed at.
std::string json_text(const std::array<std::optional<std::string>, 7>& items);
std::string json_text(const std::vector<std::string>& items);
std::vector<std::optional<std::string>> json_strings(std::string_view s);

}  // namespace kadmar::schema
