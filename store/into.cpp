/*
 * Imports a list of report files into one store, one after another, and sums the outcome up as an
 * exit status. The store is opened and prepared first, and a StoreError there ends the call before
 * any report is opened. After that a file that fails is noted and the loop goes on with the next.
 * One time stamp, taken before the loop, goes with all the files.
 */
#include "store/into.h"

#include <cstdio>

#include "base/messages.h"
#include "base/report_files.h"
#include "store/store_target.h"

namespace kadmar {
namespace {

// To the millisecond: the imports of one call share it, and it tells the call from the next,
// so a store read back knows what its newest call brought.
std::string now_utc() {
    using namespace std::chrono;
    // Floor cuts and never rounds up: 05:59:05.1207 gives 05:59:05.120. The whole days make the
    // date, and what is left of them the time of day.
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return text;
}

}  // namespace

int read_into(const std::vector<std::string>& files, const std::string& target,
              const std::function<void(const Text& line)>& note,
              std::chrono::milliseconds lock_wait, const std::optional<std::string>& facts_file) {
    const std::string shown = is_postgres_uri(target) ? without_password(target) : target;
    std::unique_ptr<Database> db;
    try {
        db = open_import_store(target, lock_wait, [&] {
            note(
                tr(u"kadmar: the store is on a network or FUSE file system: it keeps a rollback "
                   u"journal, not a write-ahead log"));
        });
        prepare_store(*db);
    } catch (const StoreError& e) {
        note(fill(tr(u"kadmar: cannot use the store %1: %2"),
                  {shown_name(shown), from_utf8(e.what())}));
        return 2;
    }
    const std::string at = now_utc();
    int status = 0;
    for (const auto& file : files) {
        std::string why;
        auto source = open_source(file, why);
        if (!source) {
            note(fill(tr(u"kadmar: cannot read %1: %2"), {shown_name(file), shown_name(why)}));
            status = 2;
            continue;
        }
        try {
            // The facts file named, or the one beside the report when there is one.
            std::string facts_why;
            // Looked for beside the source's canonical path, not beside the name as it was given.
            auto facts = open_source(facts_file.value_or(path_beside(source->path(), kFactsFileUtf8)),
                                     facts_why);
            // Only a facts file that was named is reported when it can't be opened; one merely
            // looked for may be absent. Either way the import goes on, with a null facts source.
            if (!facts && facts_file) {
                note(fill(tr(u"kadmar: cannot read %1: %2"),
                          {shown_name(*facts_file), shown_name(facts_why)}));
                status = 2;
            }
            const SourceSummary s = import_source(*db, *source, at, facts.get());
            note(u"kadmar: " + summary_line(s, shown_name(source->path())));
            // 1 is set only over 0, so an incomplete run can't hide an earlier failure, while a
            // later failure still turns 1 into 2.
            if (s.incomplete > 0 && status == 0) status = 1;
        } catch (const StoreError& e) {
            note(fill(tr(u"kadmar: %1: nothing stored: %2"),
                      {shown_name(source->path()), from_utf8(e.what())}));
            status = 2;
        }
    }
    return status;
}

}  // namespace kadmar
