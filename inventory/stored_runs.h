#pragma once
// kadmar --read DB: the runs a store holds, as the records --read gives of the report files
// they came from, and what the store's newest import brought, for the page to lead with.
#include "inventory/database.h"
#include "inventory/format.h"
#include "inventory/page.h"

namespace kadmar {

// In one transaction that writes nothing and sees one state of the store: checks that the
// database is a store of this version, then gives every run to the output by source, then in
// the order imported (for a file only ever appended to, its own order), numbered from 1; the
// page is led by the newest import. Throws StoreError; a database that is not a store, or a newer one, is
// refused before anything is written.
ReadSummary read_store(Database& db, const WriteBytes& write, const ReadOutput& output);

// What the newest import that stored runs brought; `page_run` gives the page's number of a run
// by its id in the store. Nothing when no import stored any run.
std::optional<PageNews> newest_import(Database& db,
                                      const std::function<std::size_t(std::int64_t)>& page_run);

}  // namespace kadmar
