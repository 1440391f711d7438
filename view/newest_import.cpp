/*
 * Turns rows of the store's queries into a PageNews. Two entry points pick the import to start
 * from, one for the page and one for the digest; both add up sources and run counts, then hand the
 * starting id to a shared helper that fills the lists of machines, changes and flags. The page's
 * variant numbers runs through the caller's function, the digest's keeps the store's ids.
 */
#include "view/newest_import.h"

#include <algorithm>
#include <utility>

#include "inventory/history.h"
#include "store/schema.h"

namespace kadmar {
namespace {

PageNews::Run news_run(const SqlRow& row,
                       const std::function<std::size_t(std::int64_t)>& page_run) {
    return {page_run(column_int(row[0]).value_or(0)), row[1], row[2], row[3]};
}

// What the imports from `first` on brought: new machines, changes, flags.
void news_from(Database& db, std::int64_t first, PageNews& news,
               const std::function<std::size_t(std::int64_t)>& page_run) {
    // The three queries share a layout: columns 0 to 3 are the run, read by news_run, and what it
    // brought starts at column 4.
    for (const SqlRow& r : db.query(schema::kNewMachines, {first}))
        news.new_machines.push_back(news_run(r, page_run));
    for (const SqlRow& r : db.query(schema::kChangesSince, {first}))
        news.changes.emplace_back(news_run(r, page_run),
                                  history::Change{r[4].value_or(""), r[5], r[6], r[7]});
    for (const SqlRow& r : db.query(schema::kFlagsSince, {first})) {
        history::Flag flag{r[4].value_or(""), r[5], r[6].value_or("")};
        // The list is chosen before the flag is moved into it, as its kind can't be relied on
        // afterwards.
        auto& list = flag.kind == history::kNotSeen ? news.unseen : news.flags;
        list.emplace_back(news_run(r, page_run), std::move(flag));
    }
}

}  // namespace

std::optional<PageNews> newest_import(Database& db,
                                      const std::function<std::size_t(std::int64_t)>& page_run) {
    const auto at = db.query(schema::kNewestImportAt);
    // No row and a null in the row both mean that there is no import to tell of.
    if (at.empty() || !at[0][0]) return std::nullopt;
    PageNews news;
    news.imported_at = *at[0][0];
    std::int64_t first = 0;
    for (const SqlRow& i : db.query(schema::kImportsAt, {news.imported_at})) {
        const std::int64_t id = column_int(i[0]).value_or(0);
        // Imports that share the newest time count as one, and news_from starts at their lowest
        // id; 0 stands for none taken yet. Ids 7, 6 and 8 leave 6.
        if (first == 0 || id < first) first = id;
        news.sources.push_back(i[1].value_or(""));
        news.runs += static_cast<std::size_t>(column_uint(i[2]).value_or(0));
    }
    news_from(db, first, news, page_run);
    return news;
}

PageNews imports_news(Database& db, const std::optional<std::string>& since) {
    PageNews news;
    std::optional<std::int64_t> first;
    if (since) {
        news.imported_at = *since;
        const auto row = db.query(schema::kFirstImportFrom, {*since});
        if (!row.empty()) first = column_int(row[0][0]);
    } else {
        const auto at = db.query(schema::kNewestCallAt);
        if (at.empty() || !at[0][0]) return news;
        news.imported_at = *at[0][0];
        const auto row = db.query(schema::kFirstImportAt, {news.imported_at});
        if (!row.empty()) first = column_int(row[0][0]);
    }
    // imported_at may be set by now, so the caller can get a time with empty lists.
    if (!first) return news;
    for (const SqlRow& i : db.query(schema::kImportsFrom, {*first})) {
        const std::string path = i[1].value_or("");
        // A path imported more than once is named once, at its first place, while its runs are
        // added each time.
        if (std::find(news.sources.begin(), news.sources.end(), path) == news.sources.end())
            news.sources.push_back(path);
        news.runs += static_cast<std::size_t>(column_uint(i[2]).value_or(0));
    }
    news_from(db, *first, news, [](std::int64_t id) { return static_cast<std::size_t>(id); });
    return news;
}

}  // namespace kadmar
