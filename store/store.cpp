#include "store/store.h"

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/civil_date.h"
#include "base/messages.h"
#include "base/text.h"
#include "inventory/digest.h"
#include "inventory/facts_line.h"
#include "inventory/json_read.h"
#include "inventory/history.h"
#include "inventory/history_facts.h"
#include "inventory/json.h"
#include "inventory/json_read.h"
#include "inventory/reader.h"
#include "store/fact_tables.h"
#include "store/schema.h"

namespace kadmar {
namespace {

using schema::sql_value;

// A result's figure, `otherwise` for NULL.
std::int64_t to_int(const std::optional<std::string>& text, std::int64_t otherwise = 0) {
    return column_int(text).value_or(otherwise);
}

std::string hex(std::uint64_t h) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<std::size_t>(i)] = digits[h & 15];
    return s;
}

// The bytes [from, to) of the file; nullopt when they cannot all be read.
std::optional<std::string> read_range(SourceFile& file, std::uint64_t from, std::uint64_t to) {
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const auto n = file.read_at(from + got, bytes.data() + got, bytes.size() - got);
        if (!n || *n == 0) return std::nullopt;
        got += *n;
    }
    return bytes;
}

std::string hash_of(std::string_view bytes) {
    return hex(digest(bytes));
}

// The bytes the check hashes are taken from, as this import read them: a file rewritten while
// it is imported is then found changed by the next import, not taken for what was stored.
// `head` holds the file's first bytes from 0; `window` the bytes from `window_at` up to where
// reading has come, kept from kCheckBytes before the end of the last run handed over.
struct CheckBytes {
    std::string head;
    std::string window;
    std::uint64_t window_at = 0;
    bool lost = false;  // the window outgrew its bound: the tail is read from the file again

    // The chunk read at `at`, and where the runs handed over end.
    void add(std::uint64_t at, std::string_view chunk, std::uint64_t handed_end) {
        if (head.size() < kCheckBytes && at == head.size())
            head.append(chunk.substr(0, kCheckBytes - head.size()));
        if (lost) return;
        if (window_at + window.size() != at) {
            window.clear();
            window_at = at;
        }
        window.append(chunk);
        const std::uint64_t keep = handed_end - std::min<std::uint64_t>(handed_end, kCheckBytes);
        if (keep > window_at) {
            window.erase(0, static_cast<std::size_t>(
                                std::min<std::uint64_t>(keep - window_at, window.size())));
            window_at = std::max(keep, window_at);
        }
        // Bytes that never end a run (no report at all) are not all held.
        if (window.size() > (std::size_t{32} << 20)) {
            lost = true;
            window.clear();
        }
    }
    std::optional<std::string> head_hash(std::uint64_t end) const {
        const auto n = std::min<std::uint64_t>(end, kCheckBytes);
        if (head.size() < n) return std::nullopt;
        return hash_of(std::string_view(head).substr(0, static_cast<std::size_t>(n)));
    }
    std::optional<std::string> tail_hash(std::uint64_t end) const {
        const auto from = end - std::min<std::uint64_t>(end, kCheckBytes);
        if (lost || from < window_at || end > window_at + window.size()) return std::nullopt;
        return hash_of(std::string_view(window).substr(static_cast<std::size_t>(from - window_at),
                                                       static_cast<std::size_t>(end - from)));
    }
};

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

// The UTC time `days` days before `iso` (as imports keep it, "2027-01-04T09:04:40.123Z"), in
// the same form up to the seconds: compared as text with the times stored.
std::string days_before(const std::string& iso, std::size_t days) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return iso;
    if (m < 1 || m > 12 || d < 1 || d > 31) return iso;
    const CivilDate date =
        civil_from_days(days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                        static_cast<std::int64_t>(days));
    char out[64];
    std::snprintf(out, sizeof out, "%04lld-%02u-%02u", static_cast<long long>(date.year),
                  date.month, date.day);
    return out + iso.substr(std::min<std::size_t>(10, iso.size()));
}

// A stored run's facts object, with the software list of the run that held it whole where this
// run's line wrote only its hash.
std::optional<std::string> past_facts(Database& db, std::int64_t run) {
    const auto rows = db.query(schema::kPastFacts, {run});
    if (rows.empty() || !rows[0][0]) return std::nullopt;
    const auto from = column_int(rows[0][1]);
    if (!from || *from == run) return rows[0][0];
    auto facts = read_json(*rows[0][0]);
    const auto whole = db.query(schema::kPastFacts, {*from});
    auto list = whole.empty() || !whole[0][0] ? std::nullopt : read_json(*whole[0][0]);
    const JsonNode* software = list ? list->member("software") : nullptr;
    if (!facts || !software) return rows[0][0];
    for (auto& [name, value] : facts->members)
        if (name == "software") value = *software;
    return json_text(*facts);
}

// The machine's last runs as the store holds them, for the history's comparisons.
std::vector<history::Tracker::Past> past_runs(Database& db, const std::string& machine) {
    static const schema::RecordRows rows(schema::kRunColumns);
    std::vector<history::Tracker::Past> out;
    for (const SqlRow& row : db.query(schema::kPastRuns, {machine})) {
        history::Tracker::Past p{to_int(row[rows.at("id")]), rows.record(row)};
        for (const SqlRow& d : db.query(schema::kPastDrives, {p.id}))
            p.run.drives.push_back(schema::drive_of(d));
        p.run.facts = past_facts(db, p.id);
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

struct Parsed {
    InventoryRecord record;
    InventorySpan span;
};
using Batch = std::vector<Parsed>;

// Reads the file from `offset` to its end, handing its runs over a batch at a time until `hand`
// says to stop.
Read parse_runs(SourceFile& file, std::uint64_t offset, std::size_t line, std::size_t runs,
                CheckBytes& check, const std::function<bool(Batch&&)>& hand) {
    constexpr std::size_t kBatch = 64;
    Batch batch;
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
        check.add(at, std::string_view(buffer.data(), *n), reader.handed_over_end());
        at += *n;
    }
    if (going && !batch.empty()) hand(std::move(batch));
    return {reader.handed_over_end(), reader.handed_over_line(), reader.records(), failed};
}

// The batches waiting between the worker that reads and the caller that stores: at most a few,
// so that memory stays bounded.
class Batches {
  public:
    // Waits for room; false once the taker has stopped.
    bool put(Batch&& batch) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return queue_.size() < kWaiting || stopped_; });
        if (stopped_) return false;
        queue_.push_back(std::move(batch));
        cv_.notify_all();
        return true;
    }
    // The next batch; nothing once the putter has ended and all are taken.
    std::optional<Batch> take() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !queue_.empty() || ended_; });
        if (queue_.empty()) return std::nullopt;
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        cv_.notify_all();
        return batch;
    }
    void end() { set(ended_); }
    void stop() { set(stopped_); }

  private:
    static constexpr std::size_t kWaiting = 4;
    void set(bool& flag) {
        std::lock_guard lock(m_);
        flag = true;
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Batch> queue_;
    bool ended_ = false, stopped_ = false;
};

// Reads the file from `offset` to its end and hands each run to `take` in order, telling `ahead`
// the hashes of each batch first; the bytes read go into `check`. The reading and the parsing
// run on a worker of their own while `take` stores the runs before them (the two take about as
// long); where no worker can be had, they run in turn.
Read read_runs(SourceFile& file, std::uint64_t offset, std::size_t line, std::size_t runs,
               CheckBytes& check, const Ahead& ahead, const Take& take) {
    auto store = [&](Batch& batch) {
        std::vector<std::uint64_t> hashes;
        for (const auto& p : batch) hashes.push_back(p.span.hash);
        ahead(hashes);
        for (auto& p : batch) take(p.record, p.span);
    };
    Batches batches;
    Read read;
    std::thread worker;
    try {
        worker = std::thread([&] {
            read = parse_runs(file, offset, line, runs, check,
                              [&](Batch&& batch) { return batches.put(std::move(batch)); });
            batches.end();
        });
    } catch (const std::system_error&) {
        return parse_runs(file, offset, line, runs, check, [&](Batch&& batch) {
            store(batch);
            return true;
        });
    }
    try {
        while (auto batch = batches.take()) store(*batch);
    } catch (...) {
        batches.stop();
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

// Why the file cannot be read on from where the last import stopped, if it cannot; where it
// can, the bytes checked go into `check`.
std::optional<Reason> changed(SourceFile& file, const Stored& s, CheckBytes& check) {
    if (s.offset == 0) return std::nullopt;
    if (file.identity() != s.device_inode) return reason(u"another file has this path now");
    char last;
    const auto reaches = file.read_at(s.offset - 1, &last, 1);
    if (!reaches)
        throw StoreError(to_utf8(fill(tr(u"cannot read %1"), {from_utf8_escaped(file.path())})));
    if (*reaches == 0)
        return reason(u"the file is shorter than the %1 bytes read before", {decimal(s.offset)});
    const auto head = read_range(file, 0, std::min<std::uint64_t>(s.offset, kCheckBytes));
    if (!head || hash_of(*head) != s.head) return reason(u"its first bytes changed");
    const std::uint64_t from = s.offset - std::min<std::uint64_t>(s.offset, kCheckBytes);
    const auto tail = read_range(file, from, s.offset);
    if (!tail || hash_of(*tail) != s.tail)
        return reason(u"the bytes before where the last import stopped changed");
    check.head = *head;
    check.window = *tail;
    check.window_at = from;
    return std::nullopt;
}

// The store's tables and views are the ones this program made, and nothing of it runs
// statements of its own: a view in a table's place could make a read never end, a trigger run
// its owner's SQL in another user's import.
void check_own_schema(Database& db, std::int64_t version) {
    const auto rows = db.query(schema::found_objects(db.engine()));
    for (const SqlRow& r : rows)
        if (r[0] && *r[0] != "table" && *r[0] != "index" && *r[0] != "view")
            throw StoreError(
                to_utf8(fill(tr(u"the store has a %1 this program did not make: %2"),
                             {from_utf8_escaped(*r[0]), from_utf8_escaped(r[1].value_or(""))})));
    for (const auto& own : schema::own_objects(db.engine(), version)) {
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const SqlRow& r) { return r[1] == own.name; });
        // SQLite keeps each statement as it was given; PostgreSQL only the kind is compared.
        if (it == rows.end() || (*it)[0] != own.kind ||
            (db.engine() == Engine::Sqlite && (*it)[2] != own.sql &&
             !schema::earlier_form(own.name, (*it)[2].value_or(""))))
            throw StoreError(to_utf8(fill(tr(u"the store's %1 is not as this program makes it"),
                                          {from_utf8(own.name)})));
    }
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
    check_own_schema(db, version);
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

namespace {

// One import of one source, inside the store's writing transaction: where the store stands with
// the file, each run read from it stored (or passed over when stored already), then what the
// import brought as a whole.
class Import {
  public:
    // Reads the source's row (made for a new source) and whether the file must be read again
    // from its start, and opens the import's row.
    Import(Database& db, SourceFile& file, SourceFile* facts, const std::string& imported_at);
    Import(const Import&) = delete;
    Import& operator=(const Import&) = delete;

    // Where reading the file starts.
    std::uint64_t offset() const { return s_.offset; }
    std::size_t next_line() const { return s_.next_line; }
    std::size_t runs_read() const { return s_.runs_read; }
    // The bytes read, for the hashes of where the source stands.
    CheckBytes& check() { return check_; }

    // Told the hashes of the runs about to come: a known source read on asks the store how many
    // runs of each it has, in one query per batch.
    void ahead(const std::vector<std::uint64_t>& hashes);
    // Stores the run, its lists, changes and flags, or passes over one stored already; takes
    // what it keeps of `r`.
    void take(InventoryRecord& r, const InventorySpan& span);
    std::optional<std::int64_t> run_of_line(std::uint64_t from, std::uint64_t to, std::uint64_t end,
                                            const std::string& sha256);
    // The machines' last runs, the flags of those not seen lately, where the source now stands.
    SourceSummary finish(const Read& read);

  private:
    void load();
    void take_facts(std::uint64_t end);
    void read_facts_ahead();
    void flag_clones();
    std::uint64_t facts_from();
    void store_facts(std::int64_t run, std::string_view facts);
    std::int64_t ordinal(std::uint64_t h, std::int64_t hash);
    void flush() {
        for (Inserter* i : {&runs_, &drives_, &hosts_, &fonts_, &changes_, &flags_}) i->flush();
    }

    Database& db_;
    SourceFile& file_;
    SourceFile* facts_;
    const std::string& imported_at_;
    SourceSummary summary_;
    Stored s_;
    bool known_ = false, again_ = false;
    CheckBytes check_;
    std::int64_t import_id_ = 0, seq_ = 0, next_id_ = 0;
    // A file read again is compared with every run the store has of it (the runs of the file,
    // few and rarely read so, are held in memory for it).
    std::set<std::pair<std::int64_t, std::int64_t>> stored_keys_;
    std::map<std::int64_t, std::int64_t> ordinals_;  // read again: the next of each hash
    // Otherwise the store counts the runs of the same hash, asked only where one may be there: a
    // hash stored before (a known source, stored_before_ for the batch), or seen in this import
    // already.
    SeenHashes seen_;
    std::map<std::int64_t, std::int64_t> stored_before_;
    Inserter runs_{db_, schema::kRuns}, drives_{db_, schema::kDrives}, hosts_{db_, schema::kHosts},
        fonts_{db_, schema::kFonts}, changes_{db_, schema::kChanges}, flags_{db_, schema::kFlags};
    history::Tracker tracker_{[this](const std::string& m) { return past_runs(db_, m); }};
    // The facts file from where its last import stopped, and its lines by their run's offset
    // (where in those bytes, how long).
    bool facts_read_ = false;
    std::uint64_t facts_at_offset_ = 0;
    std::string facts_bytes_;
    std::map<std::uint64_t, std::pair<std::size_t, std::size_t>> facts_at_;
    std::map<std::string, std::int64_t> last_run_;  // of each machine seen
    std::set<std::string> install_ids_;             // of the runs of this import with facts
};

Import::Import(Database& db, SourceFile& file, SourceFile* facts, const std::string& imported_at)
    : db_(db), file_(file), facts_(facts), imported_at_(imported_at) {
    summary_.path = file.path();
    load();
    import_id_ = to_int(db_.query(schema::kImportNextId)[0][0]);
    seq_ = s_.imports + 1;  // if this import stores anything
    db_.exec(schema::kImportInsert, {import_id_, s_.id, s_.imports, imported_at_, std::int64_t{0},
                                     std::int64_t{0}, sql_value(summary_.reread)});
    next_id_ = to_int(db_.query(schema::kRunNextId)[0][0]);
    tracker_.look_up_namesakes([this](const std::string& install_id) {
        std::vector<history::Tracker::Namesake> out;
        // Since any time: the earliest a time column of either engine takes.
        for (const SqlRow& r :
             db_.query(schema::kLatestFactsOfInstall, {install_id, "0001-01-01T00:00:00Z"}))
            if (r[0])
                if (auto facts = past_facts(db_, to_int(r[1])))
                    out.push_back({*r[0], to_int(r[1]), std::move(*facts)});
        return out;
    });
}

void Import::load() {
    const auto found = db_.query(schema::kSourceByPath, {file_.path()});
    known_ = !found.empty();
    if (known_) {
        const SqlRow& r = found[0];
        s_.id = to_int(r[0]);
        s_.device_inode = r[1].value_or("") + ":" + r[2].value_or("");
        s_.offset = static_cast<std::uint64_t>(to_int(r[3]));
        s_.next_line = static_cast<std::size_t>(to_int(r[4], 1));
        s_.runs_read = static_cast<std::size_t>(to_int(r[5]));
        s_.head = r[6];
        s_.tail = r[7];
        s_.imports = to_int(r[8]);
    } else {
        s_.id = to_int(db_.query(schema::kSourceNextId)[0][0]);
        db_.exec(schema::kSourceInsert, {s_.id, file_.path()});
    }
    if (const auto why = changed(file_, s_, check_)) {
        summary_.reread = why->kept;
        summary_.reread_shown = why->shown;
    }
    again_ = summary_.reread.has_value();
    if (again_) {
        s_.offset = 0;
        s_.next_line = 1;
        s_.runs_read = 0;
    }
    if (s_.offset == 0) {
        std::string first(kUtf16Probe, '\0');
        const auto n = file_.read_at(0, first.data(), first.size());
        if (n && utf16_text(std::string_view(first).substr(0, *n)))
            throw StoreError(to_utf8(tr(kUtf16Note)));
    }
    if (!again_) return;
    for (const SqlRow& r : db_.query(schema::kStoredRunKeys, {s_.id}))
        stored_keys_.emplace(to_int(r[0]), to_int(r[1]));
}

void Import::ahead(const std::vector<std::uint64_t>& hashes) {
    stored_before_.clear();
    if (!known_ || again_ || hashes.empty()) return;
    std::vector<SqlValue> params{s_.id};
    for (const auto h : hashes) params.emplace_back(static_cast<std::int64_t>(h));
    for (const SqlRow& r : db_.query(schema::same_hash_counts(hashes.size()), params))
        stored_before_[to_int(r[0])] = to_int(r[1]);
}

// How many earlier runs of the source have the same hash.
std::int64_t Import::ordinal(std::uint64_t h, std::int64_t hash) {
    if (again_) return ordinals_[hash]++;
    const bool here = seen_.maybe(h);
    seen_.add(h);
    if (here) {
        flush();  // the runs of this import before it are counted too
        return to_int(db_.query(schema::kSameHashCount, {s_.id, hash})[0][0]);
    }
    const auto it = stored_before_.find(hash);
    return it == stored_before_.end() ? 0 : it->second;
}

void Import::take(InventoryRecord& r, const InventorySpan& span) {
    // The hash's 64 bits as the column's signed integer: an integer key is quick to keep.
    const auto hash = static_cast<std::int64_t>(span.hash);
    const std::int64_t ordinal = this->ordinal(span.hash, hash);
    if (again_ && stored_keys_.count({hash, ordinal})) {
        ++summary_.skipped;
        return;
    }
    const std::int64_t id = next_id_++;
    ++summary_.stored;
    if (!r.complete) ++summary_.incomplete;
    std::vector<SqlValue> facts;
    schema::add_record_values(facts, r);
    for (std::size_t i = 0; i < r.drives.size(); ++i) {
        std::vector<SqlValue> drive{id, sql_value(std::uint64_t{i})};
        schema::add_drive_values(drive, r.drives[i]);
        drives_.add(std::move(drive));
    }
    for (auto [list, table] : {std::pair{&r.hosts, &hosts_}, std::pair{&r.fonts, &fonts_}})
        if (*list)
            for (std::size_t i = 0; i < (*list)->size(); ++i)
                table->add({id, sql_value(std::uint64_t{i}), std::move((**list)[i])});
    // The run's facts as its history compares them: its line in the facts file, read ahead.
    if (!facts_read_) read_facts_ahead();
    if (const auto it = facts_at_.find(span.begin); it != facts_at_.end()) {
        const auto line = parse_facts_line(std::string_view(facts_bytes_).substr(
            it->second.first, it->second.second));
        if (line && line->offset && line->length == span.end - span.begin)
            if (const auto bytes = read_range(file_, span.begin, span.end);
                bytes && sha256_hex(*bytes) == line->sha256) {
                r.facts = std::string(line->facts);
            }
    }
    const history::Tracker::Step step = tracker_.next(id, std::move(r));
    // The row in kRunColumns' order: the store's columns, the facts, the time.
    std::vector<SqlValue> row{id,
                              s_.id,
                              import_id_,
                              hash,
                              ordinal,
                              sql_value(span.begin),
                              sql_value(span.end),
                              sql_value(step.machine)};
    row.reserve(row.size() + facts.size() + 1);
    std::move(facts.begin(), facts.end(), std::back_inserter(row));
    row.emplace_back(imported_at_);
    runs_.add(std::move(row));
    for (const auto& c : step.changes)
        changes_.add({*step.machine, *step.previous, id, c.field, sql_value(c.drive),
                      sql_value(c.before), sql_value(c.after)});
    for (const auto& f : step.flags)
        flags_.add({sql_value(step.machine), id, import_id_, f.kind, sql_value(f.drive), f.detail,
                    std::string(history::lasting_name(history::lasting_of(f.kind))),
                    sql_value(f.before), sql_value(f.after)});
    if (step.machine) last_run_[*step.machine] = id;
    if (step.facts && step.facts->os_install_id) install_ids_.insert(*step.facts->os_install_id);
    // Children reference their run: the runs go first whenever anything goes.
    for (const Inserter* i : {&runs_, &drives_, &hosts_, &fonts_, &changes_, &flags_})
        if (i->full()) return flush();
}

// The facts file's lines from where the last import stopped, each given to the stored run at its
// offset whose bytes have its hash. A line whose run lies beyond what the report has so far (the
// facts line is written after its run; an import may have read the report before the run was
// whole) is read again by the next import, and the lines after it with it; a line that fits no
// run is passed over.
// The run's facts object kept whole and taken apart into the facts' tables; a line holding only
// its software list's hash takes the rows of the last run that held that list whole.
void Import::store_facts(std::int64_t run, std::string_view facts) {
    auto rows = fact_tables::rows_of(run, facts);
    std::optional<std::int64_t> software_from;
    if (!rows.software_whole && rows.software_sha256)
        software_from =
            column_int(db_.query(fact_tables::kLastWholeSoftware, {*rows.software_sha256})[0][0]);
    if (software_from) rows.run[rows.run.size() - 2] = *software_from;
    db_.exec(fact_tables::run_insert(), rows.run);
    // A list of thousands (the software) in multi-row inserts.
    static const std::vector<schema::Table> tables = [] {
        std::vector<schema::Table> out;
        for (const auto& list : fact_tables::lists()) {
            schema::Table t{list.table, {"run_id", "pos"}};
            for (const auto& c : list.columns) t.columns.push_back(c.name);
            t.columns.push_back("other");
            out.push_back(std::move(t));
        }
        return out;
    }();
    for (std::size_t l = 0; l < tables.size(); ++l) {
        Inserter items(db_, tables[l]);
        for (auto& row : rows.lists[l]) {
            items.add(std::move(row));
            if (items.full()) items.flush();
        }
        items.flush();
    }
    if (software_from) db_.exec(fact_tables::software_copy(), {run, *software_from});
    // The scan's hosts take their names (--names) from the line, by address.
    const auto tree = read_json(facts);
    const JsonNode* hosts = tree ? tree->member("hosts") : nullptr;
    if (!hosts || hosts->kind != JsonNode::Kind::Array) return;
    const auto machine = db_.query(schema::kRunMachine, {run});
    const SqlValue seen_by = machine.empty() ? SqlValue{} : sql_value(machine[0][0]);
    for (const JsonNode& h : hosts->items) {
        auto text = [&](std::string_view key) -> SqlValue {
            const JsonNode* n = h.member(key);
            if (!n || n->kind != JsonNode::Kind::String) return {};
            return n->text;
        };
        const SqlValue address = text("address");
        if (std::holds_alternative<std::monostate>(address)) continue;
        db_.exec(schema::kHostNamesUpdate, {text("name"), text("netbios"), text("workgroup"),
                                            text("mac"), text("maker"), run, address});
        // A MAC has only a host of a directly connected network: one that is no stored
        // adapter's is an unknown device, a state of the run that saw it.
        const SqlValue mac = text("mac");
        if (std::holds_alternative<std::monostate>(mac) ||
            column_int(db_.query(schema::kAdaptersWithMac, {mac})[0][0]).value_or(0) > 0)
            continue;
        const SqlValue maker = text("maker");
        std::string detail = std::get<std::string>(mac) + " " + std::get<std::string>(address);
        if (const auto* m = std::get_if<std::string>(&maker)) detail += " (" + *m + ")";
        db_.exec(schema::insert(schema::kFlags, 1),
                 {seen_by, run, import_id_, std::string(history::kUnknownDevice), SqlValue{},
                  std::move(detail),
                  std::string(history::lasting_name(history::Lasting::State)), SqlValue{},
                  SqlValue{}});
    }
}

// The run a facts line belongs to: the one at its offset with its hash, else (the report copied
// behind other bytes, or rotated) the first run of its length and hash not joined yet, so that
// two byte-identical runs take a line each; none when its run has its facts already.
std::optional<std::int64_t> Import::run_of_line(std::uint64_t from, std::uint64_t to,
                                                std::uint64_t end, const std::string& sha256) {
    if (to <= end) {
        const auto run = db_.query(schema::kRunAt, {s_.id, sql_value(from), sql_value(to)});
        const auto run_bytes = run.empty() ? std::nullopt : read_range(file_, from, to);
        if (run_bytes && sha256_hex(*run_bytes) == sha256) {
            const std::int64_t id = to_int(run[0][0]);
            if (to_int(db_.query(schema::kRunHasFacts, {id})[0][0]) > 0) return std::nullopt;
            return id;
        }
    }
    for (const SqlRow& r :
         db_.query(schema::kRunsOfLengthWithoutFacts, {s_.id, sql_value(to - from)})) {
        const auto at = static_cast<std::uint64_t>(to_int(r[1]));
        const auto run_bytes = read_range(file_, at, at + (to - from));
        if (run_bytes && sha256_hex(*run_bytes) == sha256) return to_int(r[0]);
    }
    return std::nullopt;
}

// Where reading the facts file goes on from (its row made for a file not read before).
std::uint64_t Import::facts_from() {
    const auto at_rows = db_.query(schema::kFactsFileAt, {s_.id});
    std::uint64_t at = 0;
    if (at_rows.empty())
        db_.exec(schema::kFactsFileInsert, {s_.id, std::int64_t{0}});
    else if (!again_)
        at = static_cast<std::uint64_t>(to_int(at_rows[0][0]));
    // A facts file shorter than where reading stopped was replaced: it is read from its start.
    if (at > 0) {
        char last;
        const auto n = facts_->read_at(at - 1, &last, 1);
        if (n && *n == 0) at = 0;
    }
    return at;
}

// The facts file's bytes from where its last import stopped, read once as the first run comes:
// each run takes its line as it is stored, and the lines are stored at the end.
void Import::read_facts_ahead() {
    facts_read_ = true;
    if (!facts_) return;
    facts_at_offset_ = facts_from();
    for (std::vector<char> buffer(1 << 16);;) {
        const auto n = facts_->read_at(facts_at_offset_ + facts_bytes_.size(), buffer.data(),
                                       buffer.size());
        if (!n)
            throw StoreError(
                to_utf8(fill(tr(u"cannot read %1"), {from_utf8_escaped(facts_->path())})));
        if (*n == 0) break;
        facts_bytes_.append(buffer.data(), *n);
    }
    for (std::size_t done = 0, lf; (lf = facts_bytes_.find('\n', done)) != std::string::npos;
         done = lf + 1) {
        const auto line = parse_facts_line(std::string_view(facts_bytes_).substr(done, lf - done));
        if (line && line->offset) facts_at_.try_emplace(*line->offset, done, lf - done);
    }
}

void Import::take_facts(std::uint64_t end) {
    if (!facts_) return;
    if (!facts_read_) read_facts_ahead();
    const std::uint64_t at = facts_at_offset_;
    const std::string& bytes = facts_bytes_;
    // The facts file of another copy of the report (named, not the one beside it): its offsets
    // are that copy's, and a line past this report's end has no run still to come here.
    const std::string& report = file_.path();
    const bool beside =
        facts_->path() == report.substr(0, report.find_last_of("/\\") + 1) + kFactsFileUtf8;
    std::size_t done = 0;
    std::optional<std::size_t> waiting;  // where the first line waiting for its run starts
    for (std::size_t lf; (lf = bytes.find('\n', done)) != std::string::npos; done = lf + 1) {
        const auto line = parse_facts_line(std::string_view(bytes).substr(done, lf - done));
        if (!line || !line->offset) continue;
        const std::uint64_t from = *line->offset, to = from + line->length;
        if (to > end && beside) {
            if (!waiting) waiting = done;
            continue;
        }
        if (const auto id = run_of_line(from, to, end, line->sha256)) store_facts(*id, line->facts);
    }
    db_.exec(schema::kFactsFileUpdate, {sql_value(at + waiting.value_or(done)), s_.id});
}

// The machines with an installation id of this import's runs whose latest facts, of the last
// days, are on different hardware: each one's latest facts run flagged, once.
void Import::flag_clones() {
    std::map<std::string, std::int64_t> latest;  // machine -> its latest run with facts
    std::vector<history::Install> installs;
    const std::string since = days_before(imported_at_, history::kRules.clone_days);
    for (const auto& id : install_ids_) {
        // Most installation ids are one machine's: only those of two or more are read.
        const auto rows = db_.query(schema::kLatestFactsOfInstall, {id, since});
        if (rows.size() < 2) continue;
        for (const SqlRow& r : rows) {
            const std::string machine = r[0].value_or("");
            if (latest.count(machine)) continue;
            latest[machine] = to_int(r[1]);
            const auto facts = past_facts(db_, to_int(r[1]));
            if (auto seen = facts ? history::facts_seen(*facts) : std::nullopt)
                installs.push_back(
                    {machine, std::make_shared<const history::FactsSeen>(std::move(*seen))});
        }
    }
    const std::set<std::string> cloned = history::cloned(installs);
    for (const auto& i : installs) {
        if (!cloned.count(i.machine)) continue;
        const std::int64_t run = latest.at(i.machine);
        if (to_int(db_.query(schema::kRunHasFlag, {run, std::string(history::kClonedImage)})[0][0]))
            continue;
        const history::Flag f = history::cloned_flag(*i.facts->os_install_id);
        flags_.add({i.machine, run, import_id_, f.kind, sql_value(f.drive), f.detail,
                    std::string(history::lasting_name(history::Lasting::State)),
                    sql_value(f.before), sql_value(f.after)});
    }
    flags_.flush();
}

SourceSummary Import::finish(const Read& read) {
    // A run still open at the end is being written: the next import takes it whole.
    flush();
    const std::uint64_t end = read.end;
    const std::int64_t imports = summary_.stored > 0 ? seq_ : s_.imports;
    if (summary_.stored > 0) {
        for (const auto& [machine, run] : last_run_)
            db_.exec(schema::kMachineUpsert, {machine, run, s_.id, seq_});
        if (const auto since = history::unseen_since(static_cast<std::size_t>(seq_))) {
            const history::Flag flag = history::unseen_flag();
            for (const SqlRow& m :
                 db_.query(schema::kMachinesUnseen, {s_.id, static_cast<std::int64_t>(*since)}))
                flags_.add({sql_value(m[0]), to_int(m[1]), import_id_, flag.kind,
                            sql_value(flag.drive), flag.detail,
                            std::string(history::lasting_name(history::lasting_of(flag.kind))),
                            sql_value(flag.before), sql_value(flag.after)});
        }
        flags_.flush();
    }
    take_facts(end);
    if (summary_.stored > 0) flag_clones();
    // From the bytes this import read; from the file only where they were not all kept.
    auto head = check_.head_hash(end);
    if (!head) {
        const auto bytes = read_range(file_, 0, std::min<std::uint64_t>(end, kCheckBytes));
        if (bytes) head = hash_of(*bytes);
    }
    auto tail = check_.tail_hash(end);
    if (!tail) {
        const auto bytes = read_range(file_, end - std::min<std::uint64_t>(end, kCheckBytes), end);
        if (bytes) tail = hash_of(*bytes);
    }
    const std::string identity = file_.identity();
    const auto colon = identity.find(':');
    db_.exec(schema::kSourceUpdate,
             {identity.substr(0, colon), identity.substr(colon + 1), sql_value(end),
              sql_value(std::uint64_t{read.next_line}), sql_value(std::uint64_t{read.runs}),
              sql_value(head), sql_value(tail), imports, imported_at_, s_.id});
    db_.exec(schema::kImportFinish, {imports, sql_value(std::uint64_t{summary_.stored}),
                                     sql_value(std::uint64_t{summary_.skipped}), import_id_});
    // After a large import the engines' statistics are renewed, or the next import's look-ups
    // of runs by hash and machine may be planned as if the tables were empty.
    if (summary_.stored >= kAnalyzeAfterRuns)
        for (const char* sql : schema::kAnalyze) db_.exec(sql);
    return summary_;
}

}  // namespace

SourceSummary import_source(Database& db, SourceFile& file, const std::string& imported_at,
                            SourceFile* facts) {
    db.begin_writing();
    try {
        Import import(db, file, facts, imported_at);
        const Read read = read_runs(
            file, import.offset(), import.next_line(), import.runs_read(), import.check(),
            [&](const std::vector<std::uint64_t>& hashes) { import.ahead(hashes); },
            [&](InventoryRecord& r, const InventorySpan& span) { import.take(r, span); });
        if (read.failed)
            throw StoreError(
                to_utf8(fill(tr(u"cannot read %1"), {from_utf8_escaped(file.path())})));
        SourceSummary summary = import.finish(read);
        db.commit();
        return summary;
    } catch (...) {
        db.rollback();
        throw;
    }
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
