#pragma once
// A run's facts line taken apart into the store's tables: each fact written once here, with its
// column and where the facts object holds it. The tables' statements, their inserts and the rows
// of a line are made from these tables. What a line holds beyond them (members a newer writer
// adds, the reasons and placeholders) goes into each row's `other` column as JSON text, and the
// line's object is kept whole beside them, so nothing is lost.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/json_read.h"
#include "store/database.h"

namespace kadmar::fact_tables {

enum class Type { Text, Integer, Boolean };

struct Column {
    std::string_view name;  // the store's column
    std::string_view path;  // members from the object down, by dots
    Type type = Type::Text;
};

using enum Type;
// clang-format off
// Columns of run_facts, after run_id and facts.
inline constexpr Column kRun[] = {
    {"system_manufacturer", "identity.system.manufacturer"},
    {"system_product", "identity.system.product"},
    {"system_version", "identity.system.version"},
    {"system_serial", "identity.system.serial"},
    {"system_uuid", "identity.system.uuid"},
    {"system_sku", "identity.system.sku"},
    {"system_family", "identity.system.family"},
    {"baseboard_manufacturer", "identity.baseboard.manufacturer"},
    {"baseboard_product", "identity.baseboard.product"},
    {"baseboard_serial", "identity.baseboard.serial"},
    {"chassis_type", "identity.chassis.type"},
    {"chassis_serial", "identity.chassis.serial"},
    {"bios_vendor", "identity.bios.vendor"},
    {"bios_version", "identity.bios.version"},
    {"bios_date", "identity.bios.date"},
    {"os_install_id", "identity.os_install_id"},
    {"os_name", "os.name"},
    {"os_edition", "os.edition"},
    {"os_version", "os.version"},
    {"os_build", "os.build"},
    {"os_architecture", "os.architecture"},
    {"os_install_date", "os.install_date"},
    {"os_boot_time", "os.boot_time"},
    {"os_time_zone", "os.time_zone"},
    {"processor_model", "processor.model"},
    {"processor_cores", "processor.cores", Integer},
    {"processor_threads", "processor.threads", Integer},
    {"processor_max_mhz", "processor.max_mhz", Integer},
    {"software_sha256", "software_sha256"},
};
// clang-format on

// A list of the facts object, a row per item: run_id, pos, the columns, other.
struct List {
    std::string_view table;
    std::string_view key;  // the facts object's member
    std::vector<Column> columns;
};
const std::vector<List>& lists();

// The statements that make run_facts and the lists' tables.
std::vector<std::string> create(Engine engine);
// Those of a store made before PostgreSQL's facts were json, as they are now.
std::vector<std::string> retyped(Engine engine);

// The rows of a line's facts object: run_facts' (run_id, facts, kRun..., software_from_run,
// other) and each list's, in lists()' order.
struct Rows {
    std::vector<SqlValue> run;
    std::vector<std::vector<std::vector<SqlValue>>> lists;  // by list, then item
    bool software_whole = false;  // the line holds its software list (not only its hash)
    std::optional<std::string> software_sha256;
};
Rows rows_of(std::int64_t run_id, std::string_view facts);

// The statements: run_facts' insert; the software rows of the last run holding the whole list
// of that hash copied to another run. (A list's rows go in by its columns: run_id, pos, the
// list's, other.)
std::string run_insert();
extern const char* const kLastWholeSoftware;  // sha256 -> run_id
std::string software_copy();                  // to run id, from run id

}  // namespace kadmar::fact_tables
