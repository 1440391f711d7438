/*
 * Builds the SQL of the store: the statements that create it, the steps that bring an older one up
 * to date, the list of objects a store of a given version should hold, and the queries of imports
 * and reports. create() and migrations() share the functions that write each object's text, and
 * own_objects() compares those texts to tell what a version already has. Changing the text of one
 * object therefore affects new stores, migrated stores and the check of existing ones. Column
 * lists come from the record's field table, so tables, views, inserts and reads agree on their
 * order.
 */
#include "store/schema.h"

#include <algorithm>

#include "inventory/history.h"
#include "store/fact_tables.h"

namespace kadmar::schema {
namespace {

// SQLite's rowid stands for the key when the column is spelled so.
std::string key(Engine e) {
    return e == Engine::Sqlite ? "INTEGER PRIMARY KEY" : "BIGINT PRIMARY KEY";
}

// A time the program writes (UTC, to the millisecond): a time PostgreSQL compares and
// computes with; SQLite keeps its ISO 8601 text, which sorts as the times do.
std::string time_type(Engine e) {
    return e == Engine::Sqlite ? "TEXT" : "TIMESTAMPTZ";
}

// The prefix goes before each name: "id" and "kind" with the prefix "f." give "f.id, f.kind".
std::string joined(const std::vector<std::string_view>& names, std::string_view prefix = {}) {
    std::string out;
    for (const auto n : names) {
        if (!out.empty()) out += ", ";
        out += prefix;
        out += n;
    }
    return out;
}

// The tables version 2 added: the facts beside the report.
std::vector<std::string> facts_tables(Engine e) {
    // Both statements refer to sources and runs, so this list has to run after those tables exist.
    std::vector<std::string> out = {
        "CREATE TABLE fact_files (source_id BIGINT PRIMARY KEY REFERENCES sources(id),"
        " offset_bytes BIGINT NOT NULL)",
        // A facts line names its run by where its bytes are.
        "CREATE INDEX runs_by_offset ON runs (source_id, offset_bytes)",
    };
    for (auto& sql : fact_tables::create(e)) out.push_back(std::move(sql));
    return out;
}

// The flags' table as a store of that version has it: `lasting` came with version 3, the values
// behind each flag with 4 (a migrated SQLite store holds the columns as ALTER TABLE appends them,
// which is this text).
std::string flags_table(std::int64_t version = kVersion) {
    // By the code, a store of version 3 or 4 has `lasting` without the two value columns, and both
    // come in from version 5. The pieces stand at the end, before the closing bracket, because
    // that is where added columns go.
    return std::string("CREATE TABLE flags (machine TEXT, run_id BIGINT NOT NULL REFERENCES "
                       "runs(id), import_id BIGINT NOT NULL REFERENCES imports(id), kind TEXT "
                       "NOT NULL, drive TEXT, detail TEXT NOT NULL") +
           (version >= 3 ? ", lasting TEXT" : "") +
           (version >= 5 ? ", old_value TEXT, new_value TEXT" : "") + ")";
}

// The scan's hosts with their names (version 4 added them); an earlier store's without.
std::string hosts_table(bool named) {
    // With `named` false this is the table as it was before host_name_steps(); own_objects() uses
    // that form for stores below version 4.
    return std::string("CREATE TABLE hosts (run_id BIGINT NOT NULL REFERENCES runs(id), pos BIGINT"
                       " NOT NULL, address TEXT NOT NULL") +
           (named ? ", name TEXT, netbios TEXT, workgroup TEXT, mac TEXT, maker TEXT" : "") +
           ", PRIMARY KEY (run_id, pos))";
}

// Version 4: the hosts' names, MAC and maker (--names), filled from the facts lines from then on.
// SQLite puts each column added before the table's constraint, as hosts_table(true) has it.
std::vector<std::string> host_name_steps() {
    std::vector<std::string> out;
    // The order has to be that of hosts_table(true), since each ALTER appends one column and the
    // resulting text is compared.
    for (const char* column : {"name", "netbios", "workgroup", "mac", "maker"})
        out.push_back(std::string("ALTER TABLE hosts ADD COLUMN ") + column + " TEXT");
    return out;
}

// Gives the kinds as a quoted list for an SQL IN, such as 'a', 'b'. A kind not named in the loop
// is missing from it, and lasting_steps() would then mark its flags as events, through its ELSE.
std::string kind_list(history::Lasting lasting) {
    std::string out;
    for (const auto kind : {history::kLowFree, history::kMemoryDecreased, history::kDriveGone,
                            history::kOsChanged, history::kSharedName, history::kNotSeen,
                            history::kIncomplete, history::kUnknownDevice})
        if (history::lasting_of(kind) == lasting)
            out += (out.empty() ? "'" : ", '") + std::string(kind) + "'";
    return out;
}

// What each machine's row shows now: the states its latest run raised, the events raised fewer
// than the threshold's imports of their source ago.
std::string current_flags_view(bool values = true) {
    // s.imports - i.seq is the number of imports of the same source since the one that raised the
    // flag. With a threshold of 3, events at a distance of 0, 1 or 2 are shown and one at 3 is
    // not. `values` is false for the version 3 form, when the flags had no value columns yet.
    return std::string("CREATE VIEW current_flags AS SELECT f.machine, f.run_id, f.import_id,"
                       " f.kind, f.drive, f.detail, f.lasting") +
           (values ? ", f.old_value, f.new_value" : "") +
           " FROM flags f JOIN imports i ON i.id = f.import_id"
           " JOIN sources s ON s.id = i.source_id WHERE (f.lasting = 'state' AND f.run_id IN"
           " (SELECT id FROM latest)) OR (f.lasting = 'event' AND s.imports - i.seq < " +
           std::to_string(history::kRules.event_imports) + ")";
}

// Version 3: each flag a state or an event, and the flags on the rows now. A state was raised
// before only when it began: the latest runs that still show low space gain theirs.
std::vector<std::string> lasting_steps() {
    // The order matters: the column is added, then filled for the old flags, then the missing
    // low-space flags are inserted with it, and last comes the view that reads it. NOT EXISTS
    // keeps a drive that already has its flag on that run from getting a second one. A drive with
    // 5000 KB left gets the detail '5000 KB free'.
    return {
        "ALTER TABLE flags ADD COLUMN lasting TEXT",
        "UPDATE flags SET lasting = CASE WHEN kind IN (" + kind_list(history::Lasting::State) +
            ") THEN 'state' ELSE 'event' END",
        "INSERT INTO flags (machine, run_id, import_id, kind, drive, detail, lasting) SELECT"
        " l.machine, l.id, l.import_id, 'low_free', d.drive, d.free_kb || ' KB free', 'state'"
        " FROM latest l JOIN drives d ON d.run_id = l.id WHERE d.type = " +
            std::to_string(history::kFixedDrive) + " AND d.free_kb < " +
            std::to_string(history::kRules.low_free_kb) +
            " AND NOT EXISTS (SELECT 1 FROM flags f WHERE f.run_id = l.id AND f.kind ="
            " 'low_free' AND f.drive = d.drive)",
        current_flags_view(false),
    };
}

// Version 5: the values behind each flag, as a change holds them, so that its words are made in
// the reader's language. Flags stored before have none: their detail is what there is.
std::vector<std::string> flag_values_steps() {
    // The view names its columns one by one, so it has to be dropped and made again to show the
    // two new ones, and that after both exist.
    return {"ALTER TABLE flags ADD COLUMN old_value TEXT",
            "ALTER TABLE flags ADD COLUMN new_value TEXT", "DROP VIEW current_flags",
            current_flags_view()};
}

// Version 6: the runs' facts found by their installation id (a cloned image is looked for at
// each import).
std::vector<std::string> install_index_steps() {
    // The index is on run_facts, a table from the facts steps, so it cannot come before them.
    return {"CREATE INDEX run_facts_by_install ON run_facts (os_install_id)"};
}

}  // namespace

// Lists the columns in the order CREATE TABLE runs gives them; a row's values have to be added in
// the same order. Later constants in these sources, such as kPastRuns and kRuns, are built from
// this one at start-up, and constants of one source are set in the order they are written, so it
// has to stay above them.
const std::vector<std::string_view> kRunColumns = [] {
    std::vector<std::string_view> v = {"id",           "source_id",    "import_id", "run_hash",
                                       "hash_ordinal", "offset_bytes", "end_bytes", "machine"};
    const auto& facts = record_columns();
    v.insert(v.end(), facts.begin(), facts.end());
    v.push_back("imported_at");
    return v;
}();

namespace {

// The last run of each machine: by stamped_at when every run of it has one, else by source, then
// place in the file.
std::string latest_view() {
    // The inner query counts each machine's runs and its stamped runs, and the outer one numbers
    // the runs, best first. CASE gives null unless each run has a stamp: with 3 runs of which 2
    // are stamped, the three tie on null, and the highest source_id, then the highest
    // offset_bytes, gets pick 1. Columns are named one by one so that the helpers pick and
    // stamped_count stay out of the view.
    return "CREATE VIEW latest AS SELECT " + joined(kRunColumns) +
           ", runs_count, first_imported, last_imported FROM (SELECT m.*, row_number() OVER"
           " (PARTITION BY machine ORDER BY CASE WHEN stamped_count = runs_count THEN"
           " stamped_at END DESC, source_id DESC, offset_bytes DESC) AS pick FROM (SELECT "
           "r.*, count(*) OVER w AS runs_count, count(r.stamped_at) OVER w AS stamped_count,"
           " min(r.imported_at) OVER w AS first_imported, max(r.imported_at) OVER w AS"
           " last_imported FROM runs r WHERE r.machine IS NOT NULL WINDOW w AS (PARTITION BY"
           " r.machine)) m) p WHERE pick = 1";
}

// Version 7: PostgreSQL's times and JSON in types of their own (SQLite's stay as they were);
// the views that read the columns are made again around them.
std::vector<std::string> real_types(Engine e) {
    // An empty step still holds its place in migrations(), so both engines count the same
    // versions.
    if (e == Engine::Sqlite) return {};
    // PostgreSQL refuses to change the type of a column that a view uses. current_flags reads from
    // latest, so it is dropped first and made again last.
    std::vector<std::string> out = {"DROP VIEW current_flags", "DROP VIEW latest"};
    // Gives, for example, ALTER TABLE runs ALTER COLUMN imported_at TYPE TIMESTAMPTZ USING
    // imported_at::TIMESTAMPTZ. The USING part is needed because PostgreSQL does not turn text
    // into these types by itself here.
    const auto to = [&](std::string_view table, std::string_view column, std::string_view type) {
        out.push_back("ALTER TABLE " + std::string(table) + " ALTER COLUMN " +
                      std::string(column) + " TYPE " + std::string(type) + " USING " +
                      std::string(column) + "::" + std::string(type));
    };
    to("sources", "last_import_at", "TIMESTAMPTZ");
    to("imports", "imported_at", "TIMESTAMPTZ");
    to("runs", "imported_at", "TIMESTAMPTZ");
    // These are the lists that record_column_types() makes JSONB in a new PostgreSQL store; a
    // migrated one has to end up with the same types.
    for (const auto list : {"day_names", "short_day_names", "problems"}) to("runs", list, "JSONB");
    for (auto& sql : fact_tables::retyped(e)) out.push_back(std::move(sql));
    out.push_back(latest_view());
    out.push_back(current_flags_view());
    return out;
}

}  // namespace

// The statements of a new store, to be run in this order: a table comes before those that refer to
// it, and a table before its indexes and views. A statement that a migration step also makes must
// have exactly the same text in both, or own_objects() would expect the object in stores that do
// not have it yet.
std::vector<std::string> create(Engine e) {
    const std::string k = key(e);
    std::vector<std::string> s = {
        "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE sources (id " + k +
            ", path TEXT NOT NULL UNIQUE, device TEXT, inode TEXT, offset_bytes BIGINT NOT NULL,"
            " next_line BIGINT NOT NULL, runs_read BIGINT NOT NULL, head_hash TEXT,"
            " tail_hash TEXT, imports BIGINT NOT NULL, last_import_at " +
            time_type(e) + ")",
        "CREATE TABLE imports (id " + k +
            ", source_id BIGINT NOT NULL REFERENCES sources(id), seq BIGINT NOT NULL,"
            " imported_at " +
            time_type(e) +
            " NOT NULL, runs_stored BIGINT NOT NULL,"
            " runs_skipped BIGINT NOT NULL, reread TEXT)",
        "CREATE TABLE runs (id " + k +
            ", source_id BIGINT NOT NULL REFERENCES sources(id),"
            " import_id BIGINT NOT NULL REFERENCES imports(id), run_hash BIGINT NOT NULL,"
            " hash_ordinal BIGINT NOT NULL, offset_bytes BIGINT NOT NULL,"
            " end_bytes BIGINT NOT NULL, machine TEXT, " +
            record_column_types(e) + ", imported_at " + time_type(e) +
            " NOT NULL, UNIQUE (source_id, run_hash, hash_ordinal))",
        "CREATE INDEX runs_by_machine ON runs (machine, id)",
        "CREATE TABLE drives (run_id BIGINT NOT NULL REFERENCES runs(id), pos BIGINT NOT NULL, " +
            drive_column_types() + ", PRIMARY KEY (run_id, pos))",
        hosts_table(true),
        "CREATE TABLE fonts (run_id BIGINT NOT NULL REFERENCES runs(id), pos BIGINT NOT NULL,"
        " name TEXT NOT NULL, PRIMARY KEY (run_id, pos))",
        "CREATE TABLE changes (machine TEXT NOT NULL, from_run BIGINT NOT NULL REFERENCES "
        "runs(id), to_run BIGINT NOT NULL REFERENCES runs(id), field TEXT NOT NULL, drive TEXT,"
        " old_value TEXT, new_value TEXT)",
        "CREATE INDEX changes_by_machine ON changes (machine, to_run)",
        flags_table(),
        "CREATE INDEX flags_by_kind ON flags (kind, machine)",
        "CREATE TABLE machines (machine TEXT PRIMARY KEY, last_run BIGINT NOT NULL,"
        " source_id BIGINT NOT NULL, last_import_seq BIGINT NOT NULL)",
        "CREATE INDEX machines_by_import ON machines (source_id, last_import_seq)",
        latest_view(),
    };
    // These come after runs and sources, which they refer to, and before the index on run_facts
    // below.
    for (auto& sql : facts_tables(e)) s.push_back(std::move(sql));
    s.push_back(current_flags_view());
    for (auto& sql : install_index_steps()) s.push_back(std::move(sql));
    // A new store starts at the current version, so no migration step has to be run on it.
    s.push_back("INSERT INTO meta (key, value) VALUES ('schema_version', '" +
                std::to_string(kVersion) + "')");
    return s;
}

namespace {

// The name an object's "CREATE KIND NAME ..." gives it.
std::string name_of(const std::string& sql) {
    // 7 is the length of "CREATE ". In "CREATE INDEX runs_by_machine ON ..." the kind ends at 12,
    // and the name runs from 13 to the next space. "DROP VIEW latest" works too: the first space
    // from 7 on is the one after VIEW, and with none after the name the rest of the text is taken.
    const auto kind_end = sql.find(' ', 7);
    const auto name_end = sql.find(' ', kind_end + 1);
    return sql.substr(kind_end + 1, name_end - kind_end - 1);
}

// Whether a migration step adds the object `made` makes: a step that drops a view and makes it
// again (around the columns it reads) does not.
bool adds(const std::vector<std::string>& step, const std::string& made) {
    // The whole text is compared and not the name, so a step counts as making an object just when
    // it holds the very same statement.
    if (std::find(step.begin(), step.end(), made) == step.end()) return false;
    if (!made.starts_with("CREATE VIEW ")) return true;
    return std::find(step.begin(), step.end(), "DROP VIEW " + name_of(made)) == step.end();
}

}  // namespace

// Starts from what create() makes today and takes it back to `version`: objects that later steps
// add are left out, and those whose text has changed get the text they had then.
std::vector<Object> own_objects(Engine e, std::int64_t version) {
    std::vector<Object> out;
    const auto steps = migrations(e);
    const auto makes = [](const std::vector<std::string>& step, std::string_view prefix,
                          const std::string& name) {
        return std::ranges::any_of(step, [&](const std::string& sql) {
            return sql.starts_with(prefix) && name_of(sql) == name;
        });
    };
    // A copy, since the text may be replaced below by an earlier form.
    for (auto sql : create(e)) {
        // A view is there from the step that first makes it (one that drops it first makes it
        // again), as the last step the store has been through made it.
        if (sql.starts_with("CREATE VIEW ")) {
            const std::string name = name_of(sql);
            // Version 1 stands unless a step is found that makes the view without dropping it
            // first. latest is remade but not first made by a step, so it stays at 1;
            // current_flags is first made by the second step, so it gets 3.
            std::int64_t since = 1;
            for (std::size_t i = 0; i < steps.size(); ++i)
                if (makes(steps[i], "CREATE VIEW ", name) && !makes(steps[i], "DROP VIEW ", name)) {
                    // Step 0 leads to version 2, so step i leads to i + 2.
                    since = static_cast<std::int64_t>(i) + 2;
                    break;
                }
            if (version < since) continue;
            // Goes through the steps the store has had and keeps the last text found. A version 3
            // store gets current_flags without the value columns, a version 5 store gets it with
            // them. If no step made the view, the text from create() stands.
            for (std::size_t i = 0; static_cast<std::int64_t>(i) + 2 <= version && i < steps.size();
                 ++i)
                for (const auto& made : steps[i])
                    if (made.starts_with("CREATE VIEW ") && name_of(made) == name) sql = made;
            out.push_back({"view", name, sql});
            continue;
        }
        // What the steps after the store's version add is not there yet.
        bool later = false;
        // steps[v - 1] takes a store from version v to v + 1, so the loop covers just the steps
        // still to come: for version 3 it starts at steps[2], which leads to 4. The lower bound of
        // 1 keeps v - 1 from wrapping below zero.
        for (auto v = static_cast<std::size_t>(std::max<std::int64_t>(version, 1));
             v <= steps.size(); ++v)
            later = later || adds(steps[v - 1], sql);
        if (later) continue;
        // Tables that gained columns were there before, so they are not left out but listed with
        // the text of their time.
        if (sql == flags_table()) sql = flags_table(version);
        if (version < 4 && sql == hosts_table(true)) sql = hosts_table(false);
        // "CREATE KIND NAME ..."
        if (!sql.starts_with("CREATE ")) continue;
        const auto kind_end = sql.find(' ', 7);
        const auto name_end = sql.find(' ', kind_end + 1);
        std::string kind = sql.substr(7, kind_end - 7);
        // "TABLE" becomes "table", as sqlite_master and the PostgreSQL query below spell the
        // kinds. The sum works for capital letters A to Z, which is what the kinds are written in.
        for (auto& c : kind) c = static_cast<char>(c - 'A' + 'a');
        out.push_back({kind, sql.substr(kind_end + 1, name_end - kind_end - 1), sql});
    }
    return out;
}

// SQLite keeps each statement as it was given. Stores made before the runs' columns followed the
// record's field table list the same columns, of the same types, in another order; every
// statement names its columns, so such a store is used as it is.
bool earlier_form(std::string_view name, std::string_view sql) {
    // Written out in full and not built from the field table, because it has to match, character
    // for character, what such a store holds. It must not follow later changes to the columns.
    static constexpr std::string_view kRuns =
        "CREATE TABLE runs (id INTEGER PRIMARY KEY, source_id BIGINT NOT NULL REFERENCES "
        "sources(id), import_id BIGINT NOT NULL REFERENCES imports(id), run_hash BIGINT NOT "
        "NULL, hash_ordinal BIGINT NOT NULL, offset_bytes BIGINT NOT NULL, end_bytes BIGINT NOT "
        "NULL, line BIGINT NOT NULL, run_no BIGINT NOT NULL, machine TEXT, organization TEXT, "
        "inn TEXT, kpp TEXT, tel TEXT, address TEXT, stamped_at TEXT, computer TEXT, "
        "computer_name TEXT, date_separator TEXT, time_separator TEXT, decimal_separator TEXT, "
        "windows_dir TEXT, language TEXT, country TEXT, currency TEXT, long_date TEXT, "
        "day_names TEXT NOT NULL, short_day_names TEXT NOT NULL, screen_width BIGINT, "
        "screen_height BIGINT, os TEXT, processor TEXT, physical_total_kb BIGINT, "
        "physical_available_kb BIGINT, virtual_total_kb BIGINT, virtual_available_kb BIGINT, "
        "local_ip TEXT, hosts_scanned BOOLEAN NOT NULL, fonts_listed BOOLEAN NOT NULL, complete "
        "BOOLEAN NOT NULL, problems TEXT NOT NULL, imported_at TEXT NOT NULL, UNIQUE "
        "(source_id, run_hash, hash_ordinal))";
    static constexpr std::string_view kLatest =
        "CREATE VIEW latest AS SELECT id, source_id, import_id, run_hash, hash_ordinal, "
        "offset_bytes, end_bytes, line, run_no, machine, organization, inn, kpp, tel, address, "
        "stamped_at, computer, computer_name, date_separator, time_separator, "
        "decimal_separator, windows_dir, language, country, currency, long_date, day_names, "
        "short_day_names, screen_width, screen_height, os, processor, physical_total_kb, "
        "physical_available_kb, virtual_total_kb, virtual_available_kb, local_ip, "
        "hosts_scanned, fonts_listed, complete, problems, imported_at, runs_count, "
        "first_imported, last_imported FROM (SELECT m.*, row_number() OVER (PARTITION BY "
        "machine ORDER BY CASE WHEN stamped_count = runs_count THEN stamped_at END DESC, "
        "source_id DESC, offset_bytes DESC) AS pick FROM (SELECT r.*, count(*) OVER w AS "
        "runs_count, count(r.stamped_at) OVER w AS stamped_count, min(r.imported_at) OVER w AS "
        "first_imported, max(r.imported_at) OVER w AS last_imported FROM runs r WHERE r.machine "
        "IS NOT NULL WINDOW w AS (PARTITION BY r.machine)) m) p WHERE pick = 1";
    // The name has to fit as well as the text; other objects have no earlier form here.
    return (name == "runs" && sql == kRuns) || (name == "latest" && sql == kLatest);
}

// A query for the objects that are really there, as type, name and SQL text, to set against
// own_objects(). In SQLite triggers are listed whatever their name, since one with a foreign name
// could still act on these tables.
std::string found_objects(Engine e) {
    std::string names;
    for (const auto& o : own_objects(e)) names += (names.empty() ? "'" : ", '") + o.name + "'";
    if (e == Engine::Sqlite)
        return "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' OR name IN (" +
               names + ")";
    // Used in each part below: it limits the search to relations of these names in the current
    // schema, so tables of the same name in other schemas do not count.
    const std::string ours =
        " c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname ="
        " current_schema()) AND c.relname IN (" +
        names + ")";
    // The SQL column is NULL because PostgreSQL does not keep the statement as it was given.
    // Besides tables, indexes and views, it lists triggers, rules and column defaults on them,
    // since create() itself makes none of these on its own tables. tgisinternal leaves out the
    // triggers PostgreSQL makes for foreign keys, and _RETURN is the rule that every view has.
    return "SELECT CASE c.relkind WHEN 'r' THEN 'table' WHEN 'i' THEN 'index' WHEN 'v' THEN"
           " 'view' ELSE c.relkind::text END, c.relname, NULL FROM pg_catalog.pg_class c WHERE" +
           ours +
           " UNION ALL SELECT 'trigger', t.tgname, NULL FROM pg_catalog.pg_trigger t JOIN"
           " pg_catalog.pg_class c ON c.oid = t.tgrelid WHERE NOT t.tgisinternal AND" +
           ours +
           " UNION ALL SELECT 'rule', r.rulename, NULL FROM pg_catalog.pg_rewrite r JOIN"
           " pg_catalog.pg_class c ON c.oid = r.ev_class WHERE r.rulename <> '_RETURN' AND" +
           ours +
           " UNION ALL SELECT 'default', c.relname, NULL FROM pg_catalog.pg_attrdef d JOIN"
           " pg_catalog.pg_class c ON c.oid = d.adrelid WHERE" +
           ours;
}

// The place in the list is the version: entry 0 leads from 1 to 2, entry 5 from 6 to 7. A new step
// goes at the end; moving or removing one would change what the stored version numbers mean.
std::vector<std::vector<std::string>> migrations(Engine e) {
    return {facts_tables(e),     lasting_steps(),       host_name_steps(),
            flag_values_steps(), install_index_steps(), real_types(e)};
}

// The meta table is the sign of a store, as create() makes it first; a count of 0 means that there
// is none yet.
std::string has_tables(Engine e) {
    if (e == Engine::Sqlite)
        return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'";
    return "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND"
           " tablename = 'meta'";
}

const char* const kVersionRead = "SELECT value FROM meta WHERE key = 'schema_version'";
// The value column is TEXT, so the version is kept as digits and not as a number.
const char* const kVersionWrite = "UPDATE meta SET value = ? WHERE key = 'schema_version'";

const char* const kSourceByPath =
    "SELECT id, device, inode, offset_bytes, next_line, runs_read, head_hash, tail_hash, imports"
    " FROM sources WHERE path = ?";
// coalesce gives 1 for an empty table, where max would be null. Ids are handed out this way
// because a plain BIGINT key in PostgreSQL does not number itself.
const char* const kSourceNextId = "SELECT coalesce(max(id), 0) + 1 FROM sources";
const char* const kSourceInsert =
    "INSERT INTO sources (id, path, offset_bytes, next_line, runs_read, imports)"
    " VALUES (?, ?, 0, 1, 0, 0)";
const char* const kSourceUpdate =
    "UPDATE sources SET device = ?, inode = ?, offset_bytes = ?, next_line = ?, runs_read = ?,"
    " head_hash = ?, tail_hash = ?, imports = ?, last_import_at = ? WHERE id = ?";
const char* const kRunNextId = "SELECT coalesce(max(id), 0) + 1 FROM runs";
const char* const kImportNextId = "SELECT coalesce(max(id), 0) + 1 FROM imports";
const char* const kImportInsert =
    "INSERT INTO imports (id, source_id, seq, imported_at, runs_stored, runs_skipped, reread)"
    " VALUES (?, ?, ?, ?, ?, ?, ?)";
// Runs refer to their import by a foreign key, so its row has to be there before them; this sets
// the number and the counts afterwards.
const char* const kImportFinish =
    "UPDATE imports SET seq = ?, runs_stored = ?, runs_skipped = ? WHERE id = ?";
// With the source, these two make the UNIQUE key of runs: the ordinal tells apart runs of one
// source that have the same hash.
const char* const kStoredRunKeys = "SELECT run_hash, hash_ordinal FROM runs WHERE source_id = ?";
const char* const kSameHashCount = "SELECT count(*) FROM runs WHERE source_id = ? AND run_hash = ?";
const char* const kAnalyze[2] = {"ANALYZE runs", "ANALYZE drives"};
// The source's id is bound first, then the n hashes. A hash with no stored run gives no row, not a
// count of 0. `n` has to be at least 1, since PostgreSQL does not take an empty IN list.
std::string same_hash_counts(std::size_t n) {
    std::string sql = "SELECT run_hash, count(*) FROM runs WHERE source_id = ? AND run_hash IN (";
    for (std::size_t i = 0; i < n; ++i) sql += i ? ", ?" : "?";
    return sql + ") GROUP BY run_hash";
}
// Newest first: the first row is the machine's last stored run, the second the one before it.
const std::string kPastRuns =
    "SELECT " + joined(kRunColumns) + " FROM runs WHERE machine = ? ORDER BY id DESC LIMIT 2";
// The columns start with the drive's facts, with no run_id before them, so drive_of() reads these
// rows from 0, its default.
const std::string kPastDrives =
    "SELECT " + joined(drive_columns()) + " FROM drives WHERE run_id = ? ORDER BY pos";
// One row per machine: a machine seen again has its row overwritten with the new run, source and
// import number.
const char* const kMachineUpsert =
    "INSERT INTO machines (machine, last_run, source_id, last_import_seq) VALUES (?, ?, ?, ?)"
    " ON CONFLICT (machine) DO UPDATE SET last_run = excluded.last_run,"
    " source_id = excluded.source_id, last_import_seq = excluded.last_import_seq";
// For an import with seq 4 of a source that has had 6, the figure is 2. RunPages reads these once,
// at its start.
const char* const kImportsSince =
    "SELECT i.id, s.imports - i.seq FROM imports i JOIN sources s ON s.id = i.source_id";
// Compares for equality, so a machine is found at one given import number and not again for each
// later one.
const char* const kMachinesUnseen =
    "SELECT machine, last_run FROM machines WHERE source_id = ? AND last_import_seq = ?";

const char* const kSourceIds = "SELECT id FROM sources ORDER BY id";
// Goes on after the last id and not by a count of rows to skip, so a later page costs no more than
// the first. RunPages relies on the id order to find where the next page starts.
std::string stored_runs_after() {
    return "SELECT " + joined(kRunColumns) +
           " FROM runs WHERE source_id = ? AND id > ? ORDER BY id" + " LIMIT " +
           std::to_string(kStoredRunsPage);
}

namespace {

// run_id comes first in each row so that the caller can tell whose it is, and pos keeps a run's
// items in their stored order. For n = 3 the list is "?, ?, ?"; n has to be at least 1.
std::string of_runs(std::string_view columns, std::string_view table, std::size_t n) {
    std::string sql = "SELECT run_id, " + std::string(columns) + " FROM " + std::string(table) +
                      " WHERE run_id IN (";
    for (std::size_t i = 0; i < n; ++i) sql += i ? ", ?" : "?";
    return sql + ") ORDER BY run_id, pos";
}
}  // namespace

std::string drives_of(std::size_t n) {
    // The facts start at column 1, after run_id, which is why RunPages calls drive_of() with 1.
    return of_runs(joined(drive_columns()), "drives", n);
}
std::string hosts_of(std::size_t n) {
    return of_runs("address", "hosts", n);
}
std::string fonts_of(std::size_t n) {
    return of_runs("name", "fonts", n);
}

// Imports that stored no runs are passed over here; kNewestCallAt below counts them too.
const char* const kNewestImportAt =
    "SELECT imported_at FROM imports WHERE runs_stored > 0 ORDER BY id DESC LIMIT 1";
const char* const kImportsAt =
    "SELECT i.id, s.path, i.runs_stored FROM imports i JOIN sources s ON s.id = i.source_id"
    " WHERE i.imported_at = ? AND i.runs_stored > 0 ORDER BY i.id";
// A machine is new when its first run came with this call's imports.
const char* const kNewMachines =
    "SELECT r.id, r.computer, r.computer_name, r.organization FROM runs r WHERE r.id IN"
    " (SELECT min(id) FROM runs WHERE machine IS NOT NULL GROUP BY machine"
    " HAVING min(import_id) >= ?) ORDER BY r.id";
// Everything from the given import id on is taken, so the caller passes the first id of the
// imports it reports on.
const char* const kChangesSince =
    "SELECT r.id, r.computer, r.computer_name, r.organization, c.field, c.drive, c.old_value,"
    " c.new_value FROM changes c JOIN runs r ON r.id = c.to_run WHERE r.import_id >= ?"
    " ORDER BY r.id";
// `values` has to be false for a store below version 5, whose flags have no such columns; naming
// them would make the statement fail.
std::string flags_since(bool values) {
    return std::string("SELECT r.id, r.computer, r.computer_name, r.organization, f.kind, "
                       "f.drive, f.detail") +
           (values ? ", f.old_value, f.new_value" : "") +
           " FROM flags f JOIN runs r ON r.id = f.run_id WHERE f.import_id >= ? ORDER BY r.id,"
           " f.kind";
}
const char* const kNewestCallAt = "SELECT imported_at FROM imports ORDER BY id DESC LIMIT 1";
// min() over no rows still gives one row, with a null in it, so a time without imports shows as a
// null and not as an empty result.
const char* const kFirstImportAt = "SELECT min(id) FROM imports WHERE imported_at = ?";
const char* const kFirstImportFrom = "SELECT min(id) FROM imports WHERE imported_at >= ?";
const char* const kImportsFrom =
    "SELECT i.id, s.path, i.runs_stored FROM imports i JOIN sources s ON s.id = i.source_id"
    " WHERE i.id >= ? AND i.runs_stored > 0 ORDER BY i.id";

// RunPages asks this for the presence of a row: a source that has one was read with a facts file.
const char* const kFactsFileAt = "SELECT offset_bytes FROM fact_files WHERE source_id = ?";
const char* const kFactsFileInsert =
    "INSERT INTO fact_files (source_id, offset_bytes) VALUES (?, ?)";
const char* const kFactsFileUpdate = "UPDATE fact_files SET offset_bytes = ? WHERE source_id = ?";
// Both ends have to match, so a facts line is tied to a run of exactly the same bytes; the index
// runs_by_offset serves the search by source and offset.
const char* const kRunAt =
    "SELECT id FROM runs WHERE source_id = ? AND offset_bytes = ? AND end_bytes = ?";
// The inner query finds machines that had this installation id in a run imported since the given
// time. The outer one gives each one's latest run that has facts, whether or not that run still
// has the same id.
const char* const kLatestFactsOfInstall =
    "SELECT r.machine, max(r.id) FROM runs r JOIN run_facts f ON f.run_id = r.id WHERE"
    " r.machine IN (SELECT r2.machine FROM runs r2 JOIN run_facts f2 ON f2.run_id = r2.id"
    " WHERE f2.os_install_id = ? AND r2.imported_at >= ?) GROUP BY r.machine";
const char* const kRunHasFlag = "SELECT count(*) FROM flags WHERE run_id = ? AND kind = ?";
const char* const kPastFacts = "SELECT facts, software_from_run FROM run_facts WHERE run_id = ?";
const char* const kRunHasFacts = "SELECT count(*) FROM run_facts WHERE run_id = ?";
const char* const kRunMachine = "SELECT machine FROM runs WHERE id = ?";
const char* const kAdaptersWithMac = "SELECT count(*) FROM network_adapters WHERE mac = ?";
// Fills in rows that are already there, found by run and address; an address that the run's hosts
// do not have changes nothing.
const char* const kHostNamesUpdate =
    "UPDATE hosts SET name = ?, netbios = ?, workgroup = ?, mac = ?, maker = ? WHERE run_id = ?"
    " AND address = ?";
// Finds runs by their length in bytes: one from 100 to 400 matches 300. Runs that already have
// facts are left out, and the rest come in file order.
const char* const kRunsOfLengthWithoutFacts =
    "SELECT id, offset_bytes FROM runs r WHERE source_id = ? AND end_bytes - offset_bytes = ?"
    " AND NOT EXISTS (SELECT 1 FROM run_facts f WHERE f.run_id = r.id) ORDER BY offset_bytes";

// No order is asked for, since the caller places each row by its run_id. A run without facts gives
// no row, which RunPages::next notices.
std::string facts_of(std::size_t n) {
    std::string sql = "SELECT run_id, facts FROM run_facts WHERE run_id IN (";
    for (std::size_t i = 0; i < n; ++i) sql += i ? ", ?" : "?";
    return sql + ")";
}

const Table kRuns{"runs", kRunColumns};
// The place columns come first, then the drive's facts in the order in which add_drive_values()
// appends them.
const Table kDrives{"drives", [] {
                        std::vector<std::string_view> v = {"run_id", "pos"};
                        const auto& facts = drive_columns();
                        v.insert(v.end(), facts.begin(), facts.end());
                        return v;
                    }()};
// The name columns are not inserted but start as null; kHostNamesUpdate sets them.
const Table kHosts{"hosts", {"run_id", "pos", "address"}};
const Table kFonts{"fonts", {"run_id", "pos", "name"}};
const Table kChanges{"changes",
                     {"machine", "from_run", "to_run", "field", "drive", "old_value", "new_value"}};
// Names the columns of the current version, so a store has to be migrated before flags are
// inserted.
const Table kFlags{"flags",
                   {"machine", "run_id", "import_id", "kind", "drive", "detail", "lasting",
                    "old_value", "new_value"}};

// One statement for several rows: three columns and two rows give VALUES (?, ?, ?), (?, ?, ?), so
// rows times columns values have to be bound, row after row. `rows` has to be at least 1, since
// nothing may not follow VALUES.
std::string insert(const Table& t, std::size_t rows) {
    std::string sql = "INSERT INTO " + std::string(t.name) + " (" + joined(t.columns) + ") VALUES ";
    std::string one = "(";
    for (std::size_t i = 0; i < t.columns.size(); ++i) one += i ? ", ?" : "?";
    one += ")";
    for (std::size_t r = 0; r < rows; ++r) {
        if (r) sql += ", ";
        sql += one;
    }
    return sql;
}

}  // namespace kadmar::schema
