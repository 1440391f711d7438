#include "store/store.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/text.h"
#include "inventory/digest.h"
#include "inventory/history.h"
#include "inventory/json.h"
#include "inventory/reader.h"
#include "store/schema.h"

namespace kadmar {
namespace {

using schema::sql_value;

std::int64_t to_int(const std::optional<std::string>& text, std::int64_t otherwise = 0) {
    if (!text) return otherwise;
    std::int64_t v = otherwise;
    std::from_chars(text->data(), text->data() + text->size(), v);
    return v;
}

std::string hex(std::uint64_t h) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<std::size_t>(i)] = digits[h & 15];
    return s;
}

// The hash of the bytes [from, to) of the file; nullopt when they cannot all be read.
std::optional<std::string> hash_range(SourceFile& file, std::uint64_t from, std::uint64_t to) {
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const auto n = file.read_at(from + got, bytes.data() + got, bytes.size() - got);
        if (!n || *n == 0) return std::nullopt;
        got += *n;
    }
    return hex(digest(bytes));
}

std::optional<std::string> head_hash(SourceFile& file, std::uint64_t offset) {
    return hash_range(file, 0, std::min<std::uint64_t>(offset, kCheckBytes));
}
std::optional<std::string> tail_hash(SourceFile& file, std::uint64_t offset) {
    return hash_range(file, offset - std::min<std::uint64_t>(offset, kCheckBytes), offset);
}

// Rows of one table gathered into multi-row inserts: one statement per few hundred rows.
class Inserter {
  public:
    Inserter(Database& db, const schema::Table& table)
        : db_(db),
          table_(table),
          per_statement_(std::min<std::size_t>(500, 30000 / table.columns.size())) {}
    void add(std::vector<SqlValue> row) {
        for (auto& v : row) values_.push_back(std::move(v));
        ++rows_;
    }
    bool full() const { return rows_ >= per_statement_; }
    void flush() {
        if (rows_ == 0) return;
        if (rows_ == per_statement_ && full_sql_.empty())
            full_sql_ = schema::insert(table_, per_statement_);
        db_.exec(rows_ == per_statement_ ? full_sql_ : schema::insert(table_, rows_), values_);
        values_.clear();
        rows_ = 0;
    }

  private:
    Database& db_;
    const schema::Table& table_;
    std::size_t per_statement_;
    std::string full_sql_;
    std::vector<SqlValue> values_;
    std::size_t rows_ = 0;
};

// The machine's last runs as the store holds them, for the history's comparisons.
std::vector<history::Tracker::Past> past_runs(Database& db, const std::string& machine) {
    static const schema::RecordRows rows(schema::kRunColumns);
    std::vector<history::Tracker::Past> out;
    for (const SqlRow& row : db.query(schema::kPastRuns, {machine})) {
        history::Tracker::Past p{to_int(row[rows.at("id")]), rows.record(row)};
        for (const SqlRow& d : db.query(schema::kPastDrives, {p.id}))
            p.run.drives.push_back(schema::drive_of(d));
        out.push_back(std::move(p));
    }
    return out;
}

constexpr std::size_t kAnalyzeAfterRuns = 5000;

// Where reading the file left off: the end of the last run handed over, the line after it, how
// many runs the file has up to there.
struct Read {
    std::uint64_t end = 0;
    std::size_t next_line = 1, runs = 0;
    bool failed = false;
};

// Given each run to take from as it likes.
using Take = std::function<void(InventoryRecord&, const InventorySpan&)>;
// Told the hashes of the runs about to be taken, a batch at a time.
using Ahead = std::function<void(const std::vector<std::uint64_t>& hashes)>;

// Reads the file from `offset` to its end and hands each run to `take` in order. The reading
// and the parsing run on a worker of their own while `take` stores the runs before them (the
// two take about as long); where no worker can be had, they run in turn. Memory stays bounded:
// at most a few batches of runs wait between the two.
Read read_runs(SourceFile& file, std::uint64_t offset, std::size_t line, std::size_t runs,
               const Ahead& ahead, const Take& take) {
    struct Parsed {
        InventoryRecord record;
        InventorySpan span;
    };
    constexpr std::size_t kBatch = 64, kWaiting = 4;
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::vector<Parsed>> queue;
    bool done = false, stop = false, threaded = false;
    Read read;
    auto tell_ahead = [&](const std::vector<Parsed>& batch) {
        std::vector<std::uint64_t> hashes;
        for (const auto& p : batch) hashes.push_back(p.span.hash);
        ahead(hashes);
    };
    // Hands a batch over: to the queue with a worker, else straight to `take`.
    auto hand = [&](std::vector<Parsed>&& batch) {
        if (!threaded) {
            tell_ahead(batch);
            for (auto& p : batch) take(p.record, p.span);
            return true;
        }
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return queue.size() < kWaiting || stop; });
        if (stop) return false;
        queue.push_back(std::move(batch));
        cv.notify_all();
        return true;
    };
    auto produce = [&] {
        std::vector<Parsed> batch;
        bool going = true;
        InventoryReader reader([&](const InventoryRecord& r, const InventorySpan& span) {
            if (!going) return;
            batch.push_back({r, span});
            if (batch.size() < kBatch) return;
            going = hand(std::move(batch));
            batch.clear();
        });
        reader.resume_at(offset, line, runs);
        std::vector<char> buffer(1 << 18);
        bool failed = false;
        for (std::uint64_t at = offset; going;) {
            const auto n = file.read_at(at, buffer.data(), buffer.size());
            if (!n) failed = true;
            if (!n || *n == 0) break;
            reader.feed(std::string_view(buffer.data(), *n));
            at += *n;
        }
        if (going && !batch.empty()) hand(std::move(batch));
        std::lock_guard lock(m);
        read = {reader.handed_over_end(), reader.handed_over_line(), reader.records(), failed};
        done = true;
        cv.notify_all();
    };
    std::thread worker;
    try {
        worker = std::thread(produce);
        threaded = true;
    } catch (const std::system_error&) {
        produce();
        return read;
    }
    try {
        for (;;) {
            std::vector<Parsed> batch;
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return !queue.empty() || done; });
                if (queue.empty()) break;
                batch = std::move(queue.front());
                queue.pop_front();
                cv.notify_all();
            }
            tell_ahead(batch);
            for (auto& p : batch) take(p.record, p.span);
        }
    } catch (...) {
        {
            std::lock_guard lock(m);
            stop = true;
            cv.notify_all();
        }
        worker.join();
        throw;
    }
    worker.join();
    return read;
}

// The run hashes of one import in a fixed megabyte (a Bloom filter): "maybe seen" is sometimes
// wrong (one run in 200 000 at 100 000 runs, one in 50 at a million), "not seen" never; a maybe
// is asked of the store.
class SeenHashes {
  public:
    SeenHashes() : bits_(kBits / 64) {}
    bool maybe(std::uint64_t h) const {
        for (int i = 0; i < kProbes; ++i) {
            const std::uint64_t b = probe(h, i);
            if (!(bits_[b / 64] >> (b % 64) & 1)) return false;
        }
        return true;
    }
    void add(std::uint64_t h) {
        for (int i = 0; i < kProbes; ++i) {
            const std::uint64_t b = probe(h, i);
            bits_[b / 64] |= std::uint64_t{1} << (b % 64);
        }
    }

  private:
    static constexpr std::uint64_t kBits = std::uint64_t{1} << 23;
    static constexpr int kProbes = 4;
    static std::uint64_t probe(std::uint64_t h, int i) {
        return digest_combine(h, static_cast<std::uint64_t>(i)) & (kBits - 1);
    }
    std::vector<std::uint64_t> bits_;
};

struct Stored {
    std::int64_t id = 0;
    std::string device_inode;
    std::uint64_t offset = 0;
    std::size_t next_line = 1, runs_read = 0;
    std::optional<std::string> head, tail;
    std::int64_t imports = 0;
};

// A reason as the store keeps it (English) and as the user is told it.
struct Reason {
    std::string kept;
    Text shown;
};
Reason reason(const char16_t* msgid, std::initializer_list<TextView> args = {}) {
    return {to_utf8(fill(msgid, args)), fill(tr(msgid), args)};
}

// Why the file cannot be read on from where the last import stopped, if it cannot.
std::optional<Reason> changed(SourceFile& file, const Stored& s) {
    if (s.offset == 0) return std::nullopt;
    if (file.identity() != s.device_inode) return reason(u"another file has this path now");
    char last;
    const auto reaches = file.read_at(s.offset - 1, &last, 1);
    if (!reaches)
        throw StoreError(to_utf8(fill(tr(u"cannot read %1"), {from_utf8_escaped(file.path())})));
    if (*reaches == 0)
        return reason(u"the file is shorter than the %1 bytes read before", {decimal(s.offset)});
    if (head_hash(file, s.offset) != s.head) return reason(u"its first bytes changed");
    if (tail_hash(file, s.offset) != s.tail)
        return reason(u"the bytes before where the last import stopped changed");
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> store_version(Database& db) {
    const auto has = db.query(schema::has_tables(db.engine()));
    if (has.empty() || to_int(has[0][0]) == 0) return std::nullopt;
    const auto rows = db.query(schema::kVersionRead);
    const std::int64_t version = rows.empty() ? 0 : to_int(rows[0][0]);
    if (version > schema::kVersion)
        throw StoreError(to_utf8(
            fill(tr(u"the store is of version %1, newer than this program's %2; it was left "
                    u"as it is"),
                 {decimal(version), decimal(schema::kVersion)})));
    if (version < 1) throw StoreError(to_utf8(tr(u"the database is not a store of this program")));
    return version;
}

void prepare_store(Database& db) {
    db.begin_writing();
    try {
        const auto found = store_version(db);
        if (!found) {
            for (const auto& sql : schema::create(db.engine())) db.exec(sql);
        } else {
            const std::int64_t version = *found;
            const auto steps = schema::migrations(db.engine());
            for (auto v = version; v < schema::kVersion; ++v)
                for (const auto& sql : steps.at(static_cast<std::size_t>(v - 1))) db.exec(sql);
            if (version != schema::kVersion)
                db.exec(schema::kVersionWrite, {std::to_string(schema::kVersion)});
        }
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

SourceSummary import_source(Database& db, SourceFile& file, const std::string& imported_at) {
    SourceSummary summary;
    summary.path = file.path();
    db.begin_writing();
    try {
        Stored s;
        const auto found = db.query(schema::kSourceByPath, {file.path()});
        const bool known = !found.empty();
        if (known) {
            const SqlRow& r = found[0];
            s.id = to_int(r[0]);
            s.device_inode = r[1].value_or("") + ":" + r[2].value_or("");
            s.offset = static_cast<std::uint64_t>(to_int(r[3]));
            s.next_line = static_cast<std::size_t>(to_int(r[4], 1));
            s.runs_read = static_cast<std::size_t>(to_int(r[5]));
            s.head = r[6];
            s.tail = r[7];
            s.imports = to_int(r[8]);
        } else {
            s.id = to_int(db.query(schema::kSourceNextId)[0][0]);
            db.exec(schema::kSourceInsert, {s.id, file.path()});
        }
        if (const auto why = changed(file, s)) {
            summary.reread = why->kept;
            summary.reread_shown = why->shown;
        }
        const bool again = summary.reread.has_value();
        if (again) {
            s.offset = 0;
            s.next_line = 1;
            s.runs_read = 0;
        }

        // A file read again is compared with every run the store has of it (the runs of the
        // file, few and rarely read so, are held in memory for it).
        std::set<std::pair<std::int64_t, std::int64_t>> stored_keys;
        std::map<std::int64_t, std::int64_t> ordinals;  // read again: the next of each hash
        if (again)
            for (const SqlRow& r : db.query(schema::kStoredRunKeys, {s.id}))
                stored_keys.emplace(to_int(r[0]), to_int(r[1]));
        // Otherwise the store counts the runs of the same hash, asked only where one may be
        // there: a hash stored before (a known source), or seen in this import already.
        SeenHashes seen;

        const std::int64_t import_id = to_int(db.query(schema::kImportNextId)[0][0]);
        const std::int64_t seq = s.imports + 1;  // if this import stores anything
        db.exec(schema::kImportInsert, {import_id, s.id, s.imports, imported_at, std::int64_t{0},
                                        std::int64_t{0}, sql_value(summary.reread)});
        std::int64_t next_id = to_int(db.query(schema::kRunNextId)[0][0]);

        Inserter runs(db, schema::kRuns), drives(db, schema::kDrives), hosts(db, schema::kHosts),
            fonts(db, schema::kFonts), changes(db, schema::kChanges), flags(db, schema::kFlags);
        auto flush = [&] {
            for (Inserter* i : {&runs, &drives, &hosts, &fonts, &changes, &flags}) i->flush();
        };
        history::Tracker tracker([&](const std::string& m) { return past_runs(db, m); });
        std::map<std::string, std::int64_t> last_run;  // of each machine seen

        // A known source read on: how many runs of each hash of the next batch the store has,
        // asked in one query per batch.
        std::map<std::int64_t, std::int64_t> stored_before;
        auto ahead = [&](const std::vector<std::uint64_t>& hashes) {
            stored_before.clear();
            if (!known || again || hashes.empty()) return;
            std::vector<SqlValue> params{s.id};
            for (const auto h : hashes) params.emplace_back(static_cast<std::int64_t>(h));
            for (const SqlRow& r : db.query(schema::same_hash_counts(hashes.size()), params))
                stored_before[to_int(r[0])] = to_int(r[1]);
        };
        auto next_ordinal = [&](std::uint64_t h, std::int64_t hash) -> std::int64_t {
            if (again) return ordinals[hash]++;
            const bool here = seen.maybe(h);
            seen.add(h);
            if (here) {
                flush();  // the runs of this import before it are counted too
                return to_int(db.query(schema::kSameHashCount, {s.id, hash})[0][0]);
            }
            const auto it = stored_before.find(hash);
            return it == stored_before.end() ? 0 : it->second;
        };

        auto take = [&](InventoryRecord& r, const InventorySpan& span) {
            // The hash's 64 bits as the column's signed integer: an integer key is quick to keep.
            const auto hash = static_cast<std::int64_t>(span.hash);
            const std::int64_t ordinal = next_ordinal(span.hash, hash);
            if (again && stored_keys.count({hash, ordinal})) {
                ++summary.skipped;
                return;
            }
            const std::int64_t id = next_id++;
            ++summary.stored;
            if (!r.complete) ++summary.incomplete;
            std::vector<SqlValue> facts;
            schema::add_record_values(facts, r);
            for (std::size_t i = 0; i < r.drives.size(); ++i) {
                std::vector<SqlValue> drive{id, sql_value(std::uint64_t{i})};
                schema::add_drive_values(drive, r.drives[i]);
                drives.add(std::move(drive));
            }
            if (r.hosts)
                for (std::size_t i = 0; i < r.hosts->size(); ++i)
                    hosts.add({id, sql_value(std::uint64_t{i}), std::move((*r.hosts)[i])});
            if (r.fonts)
                for (std::size_t i = 0; i < r.fonts->size(); ++i)
                    fonts.add({id, sql_value(std::uint64_t{i}), std::move((*r.fonts)[i])});
            const history::Tracker::Step step = tracker.next(id, std::move(r));
            // The row in kRunColumns' order: the store's columns, the facts, the time.
            std::vector<SqlValue> row{id,
                                      s.id,
                                      import_id,
                                      hash,
                                      ordinal,
                                      sql_value(span.begin),
                                      sql_value(span.end),
                                      sql_value(step.machine)};
            row.reserve(row.size() + facts.size() + 1);
            std::move(facts.begin(), facts.end(), std::back_inserter(row));
            row.emplace_back(imported_at);
            runs.add(std::move(row));
            for (const auto& c : step.changes)
                changes.add({*step.machine, *step.previous, id, c.field, sql_value(c.drive),
                             sql_value(c.before), sql_value(c.after)});
            for (const auto& f : step.flags)
                flags.add(
                    {sql_value(step.machine), id, import_id, f.kind, sql_value(f.drive), f.detail});
            if (step.machine) last_run[*step.machine] = id;
            // Children reference their run: the runs go first whenever anything goes.
            if (runs.full() || drives.full() || hosts.full() || fonts.full() || changes.full() ||
                flags.full())
                flush();
        };
        const Read read = read_runs(file, s.offset, s.next_line, s.runs_read, ahead, take);
        if (read.failed)
            throw StoreError(
                to_utf8(fill(tr(u"cannot read %1"), {from_utf8_escaped(file.path())})));
        // A run still open at the end is being written: the next import takes it whole.
        flush();

        const std::uint64_t end = read.end;
        const std::int64_t imports = summary.stored > 0 ? seq : s.imports;
        if (summary.stored > 0) {
            for (const auto& [machine, run] : last_run)
                db.exec(schema::kMachineUpsert, {machine, run, s.id, seq});
            if (const auto since = history::unseen_since(static_cast<std::size_t>(seq))) {
                const history::Flag flag = history::unseen_flag();
                for (const SqlRow& m :
                     db.query(schema::kMachinesUnseen, {s.id, static_cast<std::int64_t>(*since)}))
                    flags.add({sql_value(m[0]), to_int(m[1]), import_id, flag.kind,
                               sql_value(flag.drive), flag.detail});
            }
            flags.flush();
        }
        const std::string identity = file.identity();
        const auto colon = identity.find(':');
        db.exec(schema::kSourceUpdate,
                {identity.substr(0, colon), identity.substr(colon + 1), sql_value(end),
                 sql_value(std::uint64_t{read.next_line}), sql_value(std::uint64_t{read.runs}),
                 sql_value(head_hash(file, end)), sql_value(tail_hash(file, end)), imports,
                 imported_at, s.id});
        db.exec(schema::kImportFinish, {imports, sql_value(std::uint64_t{summary.stored}),
                                        sql_value(std::uint64_t{summary.skipped}), import_id});
        // After a large import the engines' statistics are renewed, or the next import's look-ups
        // of runs by hash and machine may be planned as if the tables were empty.
        if (summary.stored >= kAnalyzeAfterRuns)
            for (const char* sql : schema::kAnalyze) db.exec(sql);
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return summary;
}

Text summary_line(const SourceSummary& s, const Text& path) {
    Text line =
        fill(trn(u"%1: %2 run stored, %3 already stored", u"%1: %2 runs stored, %3 already stored",
                 static_cast<std::int64_t>(s.stored)),
             {path, decimal(std::uint64_t{s.stored}), decimal(std::uint64_t{s.skipped})});
    if (s.incomplete > 0)
        line += fill(tr(u", %1 of them not complete"), {decimal(std::uint64_t{s.incomplete})});
    if (s.reread) line += fill(tr(u" (read again from the start: %1)"), {s.reread_shown});
    return line;
}

}  // namespace kadmar
