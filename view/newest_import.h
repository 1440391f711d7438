#pragma once
// What a store's newest import brought, for a page made from the store to lead with.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "store/database.h"
#include "view/page.h"

namespace kadmar {

// What the newest import that stored runs brought; `page_run` gives the page's number of a run
// by its id in the store. Nothing when no import stored any run.
std::optional<PageNews> newest_import(Database& db,
                                      const std::function<std::size_t(std::int64_t)>& page_run);

// What the newest call of --into brought, whether it stored runs or not (nothing stored: nothing
// brought), or with `since` (a UTC time, as the store keeps them) every import from then on; its
// runs named by their ids in the store. For the digest, which says nothing when nothing changed.
PageNews imports_news(Database& db, const std::optional<std::string>& since);

}  // namespace kadmar
