#pragma once
// The digest (--read DB --digest): what a store's newest imports brought that needs a look, one
// line per item, for a person (the mail of a daily job) or as JSON Lines for tools. Nothing at all
// when nothing changed, so that cron and the import service send no mail then.
#include <cstdint>
#include <optional>
#include <string>

#include "base/text.h"
#include "view/page.h"

namespace kadmar {

// --since DATE: a date (2027-01-03), or a date and a time ("T" or a blank between, seconds
// optional), with "Z" or an offset from UTC (+03:00) or without one: the local time.
struct SinceTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::optional<int> offset_minutes;  // east of UTC; nothing: the local time
    bool operator==(const SinceTime&) const = default;
};
std::optional<SinceTime> parse_since(TextView text);
// Seconds since 1970 of a time with its offset (offset_minutes set).
std::int64_t since_epoch(const SinceTime& t);
// A moment as the store's import times compare with it: UTC, "2027-01-03T06:00:00+00:00".
std::string store_time(std::int64_t epoch_seconds);

// The news's items in this order: new machines, changes, flags raised, machines not seen lately;
// each in the messages' language with the page's words for a change's field and a flag's kind
// (a kind the page has no word for shows as stored), or as one JSON object each. Empty when the
// news holds no item.
std::string digest_lines(const PageNews& news, bool jsonl);

}  // namespace kadmar
