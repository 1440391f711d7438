/*
 * Reads a store page by page inside one transaction and passes its runs to a RecordOutput, or
 * writes a digest of its imports instead. The transaction is rolled back on each way out, errors
 * included, because nothing in it is to be kept. For the HTML page, store ids are mapped to the
 * run numbers given here, so that the news of the newest import can point at its runs.
 */
#include "read/stored_runs.h"

#include <unordered_map>

#include "base/messages.h"
#include "base/text.h"
#include "read/output.h"
#include "store/run_pages.h"
#include "store/store.h"
#include "view/newest_import.h"
#include "view/news_lines.h"

namespace kadmar {

ReadSummary read_store(Database& db, const WriteBytes& write, const ReadOutput& output) {
    ReadSummary summary;
    db.begin_reading();
    try {
        const auto version = store_version(db);
        if (!version) throw StoreError(to_utf8(tr(u"the database is not a store of this program")));
        if (output.digest != ReadOutput::Digest::None) {
            const auto since = output.since ? std::optional(store_time(since_epoch(*output.since)))
                                            : std::nullopt;
            const std::string lines =
                digest_lines(imports_news(db, since), output.digest == ReadOutput::Digest::Jsonl);
            // An empty digest calls no write, so it cannot count as a write failure.
            if (!lines.empty() && !write(lines)) summary.write_failed = true;
            db.rollback();
            return summary;
        }
        RunPages stored(db, *version);
        // The first page is read before anything is written: a store that cannot be read
        // leaves the output empty.
        auto runs = stored.next();
        RecordOutput records(write, output, summary);
        const bool page = output.format == ReadFormat::Html;
        std::unordered_map<std::int64_t, std::size_t> page_runs;  // store id -> run number
        if (records.start()) {
            for (; !runs.empty() && !summary.write_failed; runs = stored.next()) {
                for (auto& [id, r, imports_since] : runs) {
                    // Numbered before add, which copies the number into first_incomplete and the
                    // output.
                    r.run = ++summary.records;
                    if (page) page_runs[id] = r.run;
                    if (!r.complete) ++summary.incomplete;
                    records.add(r, imports_since);
                }
                // Sends out each page's records before the next page is asked of the database.
                records.flush();
            }
            if (page && !summary.write_failed)
                if (auto news = newest_import(db, [&](std::int64_t id) {
                        const auto it = page_runs.find(id);
                        // An id that was not among the runs read gets 0, which is no run's number
                        // as they start at 1.
                        return it == page_runs.end() ? std::size_t{0} : it->second;
                    }))
                    records.page().lead_with(std::move(*news));
            // Comes after lead_with, because finish renders the page and later additions would not
            // appear.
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
