#include "read/stored_runs.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "base/messages.h"
#include "base/text.h"
#include "read/output.h"
#include "store/schema.h"
#include "store/store.h"
#include "view/newest_import.h"

namespace kadmar {

ReadSummary read_store(Database& db, const WriteBytes& write, const ReadOutput& output) {
    ReadSummary summary;
    db.begin_reading();
    try {
        if (!store_version(db))
            throw StoreError(to_utf8(tr(u"the database is not a store of this program")));
        const schema::RecordRows columns(schema::kRunColumns);
        const std::size_t id_at = columns.at("id");
        std::vector<std::int64_t> sources;
        for (const SqlRow& r : db.query(schema::kSourceIds))
            sources.push_back(column_int(r[0]).value_or(0));
        // The first page is asked before anything is written: a store that cannot be read
        // leaves the output empty.
        std::size_t source = 0;
        std::int64_t after = 0;
        auto next_page = [&] {
            for (; source < sources.size(); ++source, after = 0) {
                auto rows = db.query(schema::stored_runs_after(), {sources[source], after});
                if (!rows.empty()) {
                    after = column_int(rows.back()[id_at]).value_or(0);
                    return rows;
                }
            }
            return std::vector<SqlRow>{};
        };
        auto rows = next_page();
        RecordOutput records(write, output, summary);
        std::unordered_map<std::int64_t, std::size_t> page_runs;  // store id -> run number
        const bool page = output.format == ReadFormat::Html;
        if (records.start()) {
            while (!rows.empty() && !summary.write_failed) {
                std::vector<InventoryRecord> batch;
                std::vector<SqlValue> ids;
                std::unordered_map<std::int64_t, std::size_t> index;  // id -> place in batch
                for (const SqlRow& row : rows) {
                    const std::int64_t id = column_int(row[id_at]).value_or(0);
                    index[id] = batch.size();
                    ids.emplace_back(id);
                    batch.push_back(columns.record(row));
                    batch.back().run = ++summary.records;
                    if (page) page_runs[id] = summary.records;
                }
                for (const SqlRow& d : db.query(schema::drives_of(ids.size()), ids)) {
                    batch[index.at(*column_int(d[0]))].drives.push_back(schema::drive_of(d, 1));
                }
                for (const auto& [sql, list] :
                     {std::pair{schema::hosts_of(ids.size()), &InventoryRecord::hosts},
                      std::pair{schema::fonts_of(ids.size()), &InventoryRecord::fonts}})
                    for (const SqlRow& h : db.query(sql, ids)) {
                        auto& items = batch[index.at(*column_int(h[0]))].*list;
                        if (!items) items.emplace();
                        items->push_back(h[1].value_or(""));
                    }
                for (const auto& r : batch) {
                    if (!r.complete) ++summary.incomplete;
                    records.add(r);
                }
                records.flush();
                rows = next_page();
            }
            if (page && !summary.write_failed)
                if (auto news = newest_import(db, [&](std::int64_t id) {
                        const auto it = page_runs.find(id);
                        return it == page_runs.end() ? std::size_t{0} : it->second;
                    }))
                    records.page().lead_with(std::move(*news));
            records.finish();
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    db.rollback();
    return summary;
}

}  // namespace kadmar
