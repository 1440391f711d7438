#pragma once
// kadmar --read DB: the runs a store holds, as the records --read gives of the report files
// they came from.
#include "read/output.h"
#include "store/database.h"

namespace kadmar {

// In one transaction that writes nothing and sees one state of the store: checks that the
// database is a store of this version, then gives every run to the output by source, then in
// the order imported (for a file only ever appended to, its own order), numbered from 1; the
// page is led by the newest import. With a digest, what the newest imports brought instead. Throws StoreError; a database that is not a store, or a newer one, is
// refused before anything is written.
ReadSummary read_store(Database& db, const WriteBytes& write, const ReadOutput& output);

}  // namespace kadmar
