/*
 * Reads the stored runs page by page and rebuilds whole records. The constructor loads the sources
 * and the import counts; each call of next() then goes on from source_ and after_, fetches one
 * page of runs, and adds drives, hosts, fonts and facts with one query per table.
 */
#include "store/run_pages.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "inventory/facts_line.h"
#include "store/schema.h"

namespace kadmar {

RunPages::RunPages(Database& db, std::int64_t version)
    : db_(db), columns_(schema::kRunColumns), facts_tables_(version >= 2) {
    for (const SqlRow& r : db_.query(schema::kSourceIds))
        sources_.push_back(column_int(r[0]).value_or(0));
    for (const SqlRow& r : db_.query(schema::kImportsSince))
        imports_since_[column_int(r[0]).value_or(0)] =
            static_cast<std::size_t>(std::max<std::int64_t>(0, column_int(r[1]).value_or(0)));
}

std::vector<RunPages::Run> RunPages::next() {
    std::vector<SqlRow> rows;
    // There is no starting value because the position is kept between calls. after_ goes back to 0
    // just when the source changes.
    for (; source_ < sources_.size(); ++source_, after_ = 0) {
        rows = db_.query(schema::stored_runs_after(), {sources_[source_], after_});
        if (!rows.empty()) {
            // The rows come in id order, so the last has the highest id, and the next page starts
            // after it.
            after_ = column_int(rows.back()[columns_.at("id")]).value_or(0);
            break;
        }
    }
    // A source read with its facts file: each run has its facts, or null and why.
    const bool with_facts = facts_tables_ && !rows.empty() &&
                            !db_.query(schema::kFactsFileAt, {sources_[source_]}).empty();
    std::vector<Run> page;
    std::vector<SqlValue> ids;
    // Child rows name their run by id; this finds the run's place in the page without a search.
    std::unordered_map<std::int64_t, std::size_t> index;  // id -> place in the page
    for (const SqlRow& row : rows) {
        const std::int64_t id = column_int(row[columns_.at("id")]).value_or(0);
        index[id] = page.size();
        ids.emplace_back(id);
        const auto since = imports_since_.find(column_int(row[columns_.at("import_id")]).value_or(0));
        page.push_back(
            {id, columns_.record(row), since == imports_since_.end() ? 0 : since->second});
        page.back().record.imported_at = row[columns_.at("imported_at")];
    }
    if (page.empty()) return page;
    // Column 0 of each child query is the run_id, and the ids asked for are this page's own.
    auto of = [&](const SqlRow& child) -> InventoryRecord& {
        return page[index.at(column_int(child[0]).value_or(0))].record;
    };
    for (const SqlRow& d : db_.query(schema::drives_of(ids.size()), ids))
        of(d).drives.push_back(schema::drive_of(d, 1));
    for (const auto& [sql, list] :
         {std::pair{schema::hosts_of(ids.size()), &InventoryRecord::hosts},
          std::pair{schema::fonts_of(ids.size()), &InventoryRecord::fonts}})
        for (const SqlRow& h : db_.query(sql, ids)) {
            auto& items = of(h).*list;
            // The first row makes the list if the run's own flag did not.
            if (!items) items.emplace();
            items->push_back(h[1].value_or(""));
        }
    if (!with_facts) return page;
    for (const SqlRow& f : db_.query(schema::facts_of(ids.size()), ids)) of(f).facts = f[1];
    // A run with no facts row gets a JSON null and a problem saying so, which keeps it apart from
    // a run whose source had no facts file.
    for (auto& run : page)
        if (!run.record.facts) {
            run.record.facts = "null";
            run.record.problems.push_back(kNoFactsLine);
        }
    return page;
}

}  // namespace kadmar
