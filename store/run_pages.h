#pragma once
// The runs a store holds, read back a page at a time, as the records --read gives of the report
// files they came from: by source, then in the order imported (for a file only ever appended
// to, its own order), each with its drives, hosts and fonts.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "inventory/reader.h"
#include "store/database.h"
#include "store/run_columns.h"

namespace kadmar {

class RunPages {
  public:
    // In the caller's transaction, which should see one state of the store throughout; of a
    // store of that version (one older than the facts' tables has none).
    RunPages(Database& db, std::int64_t version);

    struct Run {
        std::int64_t id;  // the store's
        InventoryRecord record;
        std::size_t imports_since = 0;  // imports of its source after the one that stored it
    };
    // The next page of runs; none at the end. Throws StoreError.
    std::vector<Run> next();

  private:
    Database& db_;
    schema::RecordRows columns_;
    std::vector<std::int64_t> sources_;
    std::size_t source_ = 0;  // the source being read
    std::int64_t after_ = 0;  // the id of its last run read
    bool facts_tables_;
    std::unordered_map<std::int64_t, std::size_t> imports_since_;  // by import id
};

}  // namespace kadmar
