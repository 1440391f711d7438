#include "store/run_pages.h"

#include <unordered_map>
#include <utility>

#include "store/schema.h"

namespace kadmar {

RunPages::RunPages(Database& db) : db_(db), columns_(schema::kRunColumns) {
    for (const SqlRow& r : db_.query(schema::kSourceIds))
        sources_.push_back(column_int(r[0]).value_or(0));
}

std::vector<RunPages::Run> RunPages::next() {
    std::vector<SqlRow> rows;
    for (; source_ < sources_.size(); ++source_, after_ = 0) {
        rows = db_.query(schema::stored_runs_after(), {sources_[source_], after_});
        if (!rows.empty()) {
            after_ = column_int(rows.back()[columns_.at("id")]).value_or(0);
            break;
        }
    }
    std::vector<Run> page;
    std::vector<SqlValue> ids;
    std::unordered_map<std::int64_t, std::size_t> index;  // id -> place in the page
    for (const SqlRow& row : rows) {
        const std::int64_t id = column_int(row[columns_.at("id")]).value_or(0);
        index[id] = page.size();
        ids.emplace_back(id);
        page.push_back({id, columns_.record(row)});
    }
    if (page.empty()) return page;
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
            if (!items) items.emplace();
            items->push_back(h[1].value_or(""));
        }
    return page;
}

}  // namespace kadmar
