// The store against the real engines: an SQLite file through the library, and the PostgreSQL
// server that tests/store/with_postgres.sh starts for this program (PGHOST and the rest).
#include "store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "base/cp1251.h"
#include "base/messages.h"
#include "base/text.h"
#include "inventory/history.h"
#include "inventory/reader.h"
#include "read/read_files.h"
#include "read/read_store_linux.h"
#include "read/stored_runs.h"
#include "store/engines_linux.h"
#include "store/into_linux.h"
#include "store/schema.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "view/format.h"
#include "view/newest_import.h"
#include "view/workbook.h"

namespace kadmar {
namespace {

namespace fs = std::filesystem;

// The golden run as the report file holds it, after the edits (UTF-8 text -> that text).
std::string run_of(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    static const std::string golden =
        test::read_file(std::string(KADMAR_TEST_DATA) + "/report.golden");
    std::string text = golden;
    for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        if (at == std::string::npos)
            ADD_FAILURE() << "no " << from << " in the golden run";
        else
            text.replace(at, from.size(), to);
    }
    return cp1251_bytes(from_utf8(text));
}

// The figures are grouped with a no-break space.
const std::pair<std::string, std::string> kLessMemory{"8\u00a0286\u00a0208K",
                                                      "4\u00a0143\u00a0104K"};
const std::pair<std::string, std::string> kNoDriveD{" Диск: D\t Тип: 4\t Кб. Имя :    \t\r\n", ""};
const std::pair<std::string, std::string> kNewOs{"Windows NT 6.1 (Build 7601)",
                                                 "Windows NT 10.0 (Build 19045)"};
const std::pair<std::string, std::string> kOtherCpu{"Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz",
                                                    "AMD Ryzen 5 3600"};
const std::pair<std::string, std::string> kMoreMemory{"8\u00a0286\u00a0208K",
                                                      "16\u00a0572\u00a0416K"};
const std::pair<std::string, std::string> kOtherSerial{"SN: -2023406815", "SN: 77"};
const std::pair<std::string, std::string> kLowFreeC{"51\u00a0380\u00a0224", "1\u00a0024"};
std::pair<std::string, std::string> named(const std::string& name) {
    return {"_____________OFFICE-7", "_____________" + name};
}
const std::string kClosingRule =
    " ================================================================= \r\n";

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}
void append_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A JSON array of strings or nulls, as the store keeps day names and problems (PostgreSQL's
// jsonb gives a space after each comma).
std::vector<std::optional<std::string>> json_strings(const std::string& s) {
    std::vector<std::optional<std::string>> out;
    std::size_t i = 1;
    while (i < s.size() && s[i] != ']') {
        if (s[i] == ',' || s[i] == ' ') {
            ++i;
            continue;
        }
        if (s.compare(i, 4, "null") == 0) {
            out.emplace_back();
            i += 4;
            continue;
        }
        std::string v;
        for (++i; s[i] != '"'; ++i) {
            if (s[i] != '\\') {
                v.push_back(s[i]);
                continue;
            }
            const char e = s[++i];
            if (e == 'n')
                v.push_back('\n');
            else if (e == 't')
                v.push_back('\t');
            else if (e == 'r')
                v.push_back('\r');
            else if (e == 'u') {
                v.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16)));
                i += 4;
            } else
                v.push_back(e);
        }
        ++i;
        out.push_back(std::move(v));
    }
    return out;
}

std::optional<std::uint64_t> figure(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    return std::stoull(*v);
}

// Every run the store holds, read back into records, in the order stored.
std::vector<InventoryRecord> stored_records(Database& db) {
    std::string columns;
    for (const auto c : schema::kRunColumns)
        columns += (columns.empty() ? "" : ", ") + std::string(c);
    std::vector<InventoryRecord> out;
    for (const SqlRow& row : db.query("SELECT " + columns + " FROM runs ORDER BY id", {})) {
        auto col = [&](std::string_view name) -> const std::optional<std::string>& {
            for (std::size_t i = 0; i < schema::kRunColumns.size(); ++i)
                if (schema::kRunColumns[i] == name) return row[i];
            throw std::logic_error("no column");
        };
        InventoryRecord r;
        r.run = std::stoul(*col("run_no"));
        r.line = std::stoul(*col("line"));
        r.organization = {col("organization"), col("inn"), col("kpp"), col("tel"), col("address")};
        r.stamped_at = col("stamped_at");
        auto& s = r.system;
        s.computer = col("computer");
        s.date_separator = col("date_separator");
        s.time_separator = col("time_separator");
        s.decimal_separator = col("decimal_separator");
        s.computer_name = col("computer_name");
        s.windows_dir = col("windows_dir");
        s.language = col("language");
        s.country = col("country");
        s.currency = col("currency");
        s.long_date = col("long_date");
        const auto days = json_strings(*col("day_names"));
        const auto short_days = json_strings(*col("short_day_names"));
        for (std::size_t d = 0; d < 7 && d < days.size(); ++d) s.day_names[d] = days[d];
        for (std::size_t d = 0; d < 7 && d < short_days.size(); ++d)
            s.short_day_names[d] = short_days[d];
        if (col("screen_width"))
            s.screen = InventoryScreen{*figure(col("screen_width")), *figure(col("screen_height"))};
        s.os = col("os");
        s.processor = col("processor");
        s.physical_total_kb = figure(col("physical_total_kb"));
        s.physical_available_kb = figure(col("physical_available_kb"));
        s.virtual_total_kb = figure(col("virtual_total_kb"));
        s.virtual_available_kb = figure(col("virtual_available_kb"));
        s.local_ip = col("local_ip");
        r.complete = col("complete") == "1";
        for (const auto& p : json_strings(*col("problems"))) r.problems.push_back(*p);
        const std::string id = *col("id");
        for (const SqlRow& d : db.query("SELECT drive, type, fs, free_kb, name, serial FROM drives "
                                        "WHERE run_id = ? ORDER BY pos",
                                        {std::stoll(id)})) {
            InventoryDrive drive;
            drive.drive = d[0];
            if (d[1]) drive.type = std::stoll(*d[1]);
            drive.fs = d[2];
            drive.free_kb = figure(d[3]);
            drive.name = *d[4];
            if (d[5]) drive.serial = std::stoll(*d[5]);
            r.drives.push_back(drive);
        }
        for (const auto& [table, column, flag, list] :
             {std::tuple{"hosts", "address", "hosts_scanned", &r.hosts},
              std::tuple{"fonts", "name", "fonts_listed", &r.fonts}}) {
            if (col(flag) != "1") continue;
            list->emplace();
            for (const SqlRow& h : db.query(std::string("SELECT ") + column + " FROM " + table +
                                                " WHERE run_id = ? ORDER BY pos",
                                            {std::stoll(id)}))
                (*list)->push_back(*h[0]);
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::string jsonl(const std::vector<InventoryRecord>& records) {
    std::string out;
    for (const auto& r : records) format_record(out, r, ReadFormat::Jsonl);
    return out;
}

class Store : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        static std::atomic<int> made{0};
        if (GetParam() == Engine::Sqlite) {
            target_ = (dir_.path / ("store-" + std::to_string(++made) + ".db")).string();
            return;
        }
        if (!std::getenv("PGHOST")) GTEST_FAIL() << "no PostgreSQL server (with_postgres.sh)";
        const std::string name = "t_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        open_postgres("postgresql:///postgres")->query("CREATE DATABASE " + name, {});
        target_ = "postgresql:///" + name;
    }

    // The database as another program sees it: SQLite's own handle (no check of the store's),
    // or a connection of the server's.
    std::vector<std::vector<std::optional<std::string>>> raw(const std::string& sql) {
        if (GetParam() == Engine::Postgres) return open_postgres(target_)->query(sql, {});
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(target_.c_str(), &db), SQLITE_OK);
        std::vector<std::vector<std::optional<std::string>>> out;
        char* error = nullptr;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* rows, int n, char** values, char**) {
                auto& r = *static_cast<decltype(out)*>(rows);
                r.emplace_back();
                for (int i = 0; i < n; ++i)
                    r.back().push_back(values[i] ? std::optional<std::string>(values[i])
                                                 : std::nullopt);
                return 0;
            },
            &out, &error);
        EXPECT_EQ(error, nullptr) << sql << ": " << error;
        sqlite3_free(error);
        sqlite3_close(db);
        return out;
    }

    std::unique_ptr<Database> connect() {
        if (GetParam() == Engine::Sqlite)
            return open_sqlite(target_, [](const std::string& w) { ADD_FAILURE() << w; });
        return open_postgres(target_);
    }

    SourceSummary import(const fs::path& file) {
        auto db = connect();
        prepare_store(*db);
        std::string why;
        auto source = open_source(file.string(), why);
        EXPECT_TRUE(source) << why;
        return import_source(*db, *source, next_time());
    }

    // Each import a call of its own, a second after the one before, in the program's form.
    std::string next_time() {
        char at[32];
        std::snprintf(at, sizeof at, "2026-12-25T%02d:%02d:%02d.000Z", 10 + calls_ / 3600,
                      calls_ / 60 % 60, calls_ % 60);
        ++calls_;
        return at;
    }

    // What --read DB writes as `output` (read), or why it could not read the store.
    struct ReadBack {
        bool read = false;
        std::string text;
    };
    ReadBack read_back(const ReadOutput& output) {
        std::string out;
        auto read = read_store_at(target_, output, [&](std::string_view bytes) {
            out += bytes;
            return true;
        });
        if (const auto* why = std::get_if<Text>(&read)) {
            EXPECT_EQ(out, "") << "written before the store was refused";
            return {false, to_utf8(*why)};
        }
        return {true, out};
    }

    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql) {
        return connect()->query(sql, {});
    }
    std::size_t count(const std::string& table) {
        return std::stoul(*rows("SELECT count(*) FROM " + table)[0][0]);
    }

    test::TempDir dir_{"kadmar-store"};
    fs::path report_ = dir_.path / "Informations.txt";
    std::string target_;
    int calls_ = 0;
};

TEST_P(Store, HoldsWhatReadGivesForEveryRun) {
    // Runs of every kind: whole, without scan and fonts, cut short by the next run, with
    // another name, identical twice.
    std::string bytes = run_of();
    std::string cut = run_of({named("SKLAD")});
    cut.resize(cut.find(kClosingRule));
    bytes += cut;
    bytes += run_of({kNewOs, kNoDriveD});
    bytes += run_of() + run_of();
    write_file(report_, bytes);
    const SourceSummary s = import(report_);
    EXPECT_EQ(s.stored, 5u);
    EXPECT_EQ(s.skipped, 0u);
    EXPECT_EQ(s.incomplete, 1u);
    EXPECT_FALSE(s.reread);
    auto db = connect();
    EXPECT_EQ(jsonl(stored_records(*db)), jsonl(read_inventory_records(bytes)));
    EXPECT_EQ(rows("SELECT machine FROM runs WHERE run_no = 2")[0][0], "sklad");
}

TEST_P(Store, OrganizationNamesAreStoredAsTyped) {
    const std::vector<std::string> names = {"'); DROP TABLE runs; --", "O'Reilly \"Quoted\" \\",
                                            "?; $1 :name @x"};
    std::string bytes;
    for (const auto& n : names)
        bytes += run_of({{"Наименование ООО «Ромашка»", "Наименование " + n}});
    write_file(report_, bytes);
    EXPECT_EQ(import(report_).stored, names.size());
    const auto got = rows("SELECT organization FROM runs ORDER BY id");
    ASSERT_EQ(got.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(got[i][0], names[i]);
}

// Each case: runs of one machine written and imported in two steps (the first run alone, then
// the rest appended), with exactly the changes and flags expected.
TEST_P(Store, ConsecutiveRunsOfAMachineGiveTheirChangesAndFlags) {
    using Edits = std::vector<std::pair<std::string, std::string>>;
    using Row = std::vector<std::optional<std::string>>;
    struct Case {
        const char* name;
        std::vector<Edits> runs;
        std::vector<Row> changes;  // field, drive, old, new
        std::vector<std::string> flags;
    } cases[] = {
        {"memory lowered",
         {{}, {kLessMemory}},
         {{"physical_total_kb", std::nullopt, "8286208", "4143104"}},
         {"memory_decreased"}},
        {"a drive removed and added back",
         {{}, {kNoDriveD}, {}},
         {{"drive_gone", "D", std::nullopt, std::nullopt},
          {"drive_added", "D", std::nullopt, std::nullopt}},
         {"drive_gone"}},
        {"OS upgraded",
         {{}, {kNewOs}},
         {{"os", std::nullopt, "Windows NT 6.1 (Build 7601)", "Windows NT 10.0 (Build 19045)"}},
         {"os_changed"}},
        {"a name shared by two machines",
         {{}, {kOtherCpu, kMoreMemory, kOtherSerial}, {}},
         {{"physical_total_kb", std::nullopt, "8286208", "16572416"},
          {"processor", std::nullopt, "Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz",
           "AMD Ryzen 5 3600"},
          {"physical_total_kb", std::nullopt, "16572416", "8286208"},
          {"processor", std::nullopt, "AMD Ryzen 5 3600",
           "Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz"}},
         {"memory_decreased", "shared_name"}},
        {"another machine is compared with none", {{}, {named("SKLAD"), kLessMemory}}, {}, {}},
    };
    for (const auto& c : cases) {
        SetUp();
        write_file(report_, run_of(c.runs[0]));
        import(report_);
        for (std::size_t i = 1; i < c.runs.size(); ++i) append_file(report_, run_of(c.runs[i]));
        import(report_);
        std::vector<Row> changes;
        for (const auto& r : rows("SELECT field, drive, old_value, new_value FROM changes "
                                  "ORDER BY to_run, field"))
            changes.push_back(r);
        EXPECT_EQ(changes, c.changes) << c.name;
        std::vector<std::string> flags;
        for (const auto& r : rows("SELECT kind FROM flags ORDER BY run_id, kind"))
            flags.push_back(*r[0]);
        EXPECT_EQ(flags, c.flags) << c.name;
        fs::remove(report_);
    }
}

// What happens to the file between two imports, and what the second import then stores.
TEST_P(Store, SecondImportTakesWhatIsNewWhateverHappenedToTheFile) {
    const std::string a = run_of(), b = run_of({kNewOs}), c = run_of({kLessMemory}),
                      d = run_of({named("SKLAD")});
    struct Case {
        const char* name;
        std::string first;
        std::function<void(const fs::path&)> then;
        std::size_t stored, skipped;
        const char* reread;  // a part of the reason, or nullptr
    } cases[] = {
        {"a run appended imports alone", a + b, [&](const fs::path& p) { append_file(p, c); }, 1, 0,
         nullptr},
        {"nothing new", a + b, [](const fs::path&) {}, 0, 0, nullptr},
        {"an identical run appended is one more run", a + a + b,
         [&](const fs::path& p) { append_file(p, a + a); }, 2, 0, nullptr},
        {"truncated, then written on", a + b + c,
         [&](const fs::path& p) {
             fs::resize_file(p, a.size());
             append_file(p, d);
         },
         1, 1, "shorter"},
        {"rewritten in place past the old end", a + a + a,
         [&](const fs::path& p) { write_file(p, a + a + c + d); }, 2, 2, "before where"},
        {"first bytes changed in place", a + b,
         [&](const fs::path& p) {
             std::string bytes = slurp(p);
             bytes[3] = 'x';
             write_file(p, bytes);
         },
         1, 1, "first bytes"},
        {"replaced by another file", a + b,
         [&](const fs::path& p) {
             write_file(p.string() + ".new", d);
             fs::rename(p.string() + ".new", p);
         },
         1, 0, "another file"},
        {"replaced by a copy of itself", a + b,
         [&](const fs::path& p) {
             fs::copy_file(p, p.string() + ".copy");
             fs::rename(p.string() + ".copy", p);
         },
         0, 2, "another file"},
        {"a copy with a run appended, identical runs kept apart", a + a,
         [&](const fs::path& p) {
             fs::copy_file(p, p.string() + ".copy");
             append_file(p.string() + ".copy", a);
             fs::rename(p.string() + ".copy", p);
         },
         1, 2, "another file"},
    };
    for (const auto& cs : cases) {
        SetUp();
        write_file(report_, cs.first);
        const SourceSummary first = import(report_);
        cs.then(report_);
        const SourceSummary second = import(report_);
        EXPECT_EQ(second.stored, cs.stored) << cs.name;
        EXPECT_EQ(second.skipped, cs.skipped) << cs.name;
        EXPECT_EQ(second.reread.has_value(), cs.reread != nullptr) << cs.name;
        if (cs.reread && second.reread) {
            EXPECT_NE(second.reread->find(cs.reread), std::string::npos)
                << cs.name << ": " << *second.reread;
        }
        EXPECT_EQ(count("runs"), first.stored + second.stored) << cs.name;
        // Whatever came before, the store now holds each run of the file once.
        const auto stored = rows("SELECT run_hash, hash_ordinal FROM runs");
        EXPECT_EQ(std::set(stored.begin(), stored.end()).size(), stored.size()) << cs.name;
        fs::remove(report_);
    }
}

TEST_P(Store, RunBeingWrittenIsLeftForTheNextImport) {
    const std::string a = run_of(), b = run_of({kNewOs});
    // The writer holds the lock and has written part of its run, ending inside a line.
    const std::size_t part = b.size() / 2;
    write_file(report_, a + b.substr(0, part));
    EXPECT_EQ(import(report_).stored, 1u);
    append_file(report_, b.substr(part, 10));
    EXPECT_EQ(import(report_).stored, 0u);
    append_file(report_, b.substr(part + 10));
    const SourceSummary s = import(report_);
    EXPECT_EQ(s.stored, 1u);
    EXPECT_FALSE(s.reread);
    EXPECT_EQ(rows("SELECT complete FROM runs ORDER BY id"),
              (std::vector<std::vector<std::optional<std::string>>>{{"1"}, {"1"}}));
    auto db = connect();
    EXPECT_EQ(jsonl(stored_records(*db)), jsonl(read_inventory_records(a + b)));
}

TEST_P(Store, ImportsAtOnceStoreEachRunOnce) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += run_of({named("PC-" + std::to_string(i % 40))});
    write_file(report_, bytes);
    {
        auto db = connect();
        prepare_store(*db);
    }
    std::vector<std::thread> threads;
    std::atomic<std::size_t> stored{0}, failed{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            try {
                stored += import(report_).stored;
            } catch (const StoreError& e) {
                ++failed;
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(stored.load(), 300u);
    EXPECT_EQ(count("runs"), 300u);
    EXPECT_EQ(failed.load(), 0u);
    EXPECT_EQ(count("changes"), 0u);
}

TEST_P(Store, StoreOfANewerVersionIsRefusedUntouched) {
    write_file(report_, run_of());
    import(report_);
    raw("UPDATE meta SET value = '99' WHERE key = 'schema_version'");
    append_file(report_, run_of({kNewOs}));
    try {
        prepare_store(*connect());
        ADD_FAILURE() << "a newer store was taken";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("version 99"), std::string::npos) << e.what();
    }
    EXPECT_EQ(raw("SELECT count(*) FROM runs")[0][0], "1");
    EXPECT_EQ(raw("SELECT value FROM meta")[0][0], "99");
}

TEST_P(Store, LatestHoldsTheLastRunOfEachMachine) {
    std::string bytes = run_of() + run_of({named("SKLAD")}) + run_of({kNewOs}) +
                        run_of({named("sklad"), kLessMemory});
    write_file(report_, bytes);
    import(report_);
    EXPECT_EQ(rows("SELECT machine, run_no, runs_count FROM latest ORDER BY machine"),
              (std::vector<std::vector<std::optional<std::string>>>{{"office-7", "3", "2"},
                                                                    {"sklad", "4", "2"}}));
}

TEST_P(Store, LatestGoesByTheDateLineWhenEveryRunHasOne) {
    auto stamped = [](const char* when, std::vector<std::pair<std::string, std::string>> e) {
        e.emplace_back(
            " Адрес: г. Москва, ул. Мира, д. 1\r\n",
            std::string(" Адрес: г. Москва, ул. Мира, д. 1\r\n Дата отчета: ") + when + "\r\n");
        return run_of(e);
    };
    // Written out of order (a clock set wrong, a file merged from two).
    write_file(report_, stamped("2026-12-25T10:00:00+03:00", {kNewOs}) +
                            stamped("2026-12-24T09:00:00+03:00", {}));
    import(report_);
    EXPECT_EQ(
        rows("SELECT run_no, stamped_at FROM latest"),
        (std::vector<std::vector<std::optional<std::string>>>{{"1", "2026-12-25T10:00:00+03:00"}}));
    append_file(report_, run_of());  // a run without the line: file order decides again
    import(report_);
    EXPECT_EQ(rows("SELECT run_no FROM latest"),
              (std::vector<std::vector<std::optional<std::string>>>{{"3"}}));
}

// A machine that stops appearing is flagged once, when its file has had as many imports
// without it as the rule says; imports that bring nothing do not count.
TEST_P(Store, MachineMissingFromTheLastImportsIsFlaggedOnce) {
    const std::size_t n = 30;  // the imports a machine may miss before it is flagged, as documented
    write_file(report_, run_of({named("GONE")}));
    import(report_);
    auto unseen = [&] { return rows("SELECT machine FROM flags WHERE kind = 'not_seen'"); };
    for (std::size_t i = 1; i <= n + 1; ++i) {
        append_file(
            report_,
            run_of({{"Наименование ООО «Ромашка»", "Наименование import " + std::to_string(i)}}));
        import(report_);
        import(report_);  // nothing new: not an import that counts
        EXPECT_EQ(unseen().size(), i < n ? 0u : 1u) << "after " << i << " imports without it";
    }
    EXPECT_EQ(unseen(), (std::vector<std::vector<std::optional<std::string>>>{{"gone"}}));
}

// The records a file gives, --read FILE... as the program runs it; with `facts`, each joined
// with the facts file beside it.
std::string read_files(const std::vector<std::string>& files, const ReadOutput& output,
                       bool facts = false) {
    std::string out;
    std::vector<std::unique_ptr<FactsJoin>> joins;
    std::vector<FactsJoin*> join_of;
    for (const auto& f : files)
        if (facts) {
            joins.push_back(std::make_unique<FactsJoin>(
                slurp(fs::path(f).parent_path() / "Informations.facts.jsonl")));
            join_of.push_back(joins.back().get());
        }
    std::vector<ReadBytes> inputs;
    std::vector<std::string> bytes;
    for (const auto& f : files) bytes.push_back(slurp(f));
    std::vector<std::size_t> at(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i)
        inputs.push_back([&, i](char* buffer, std::size_t size) -> std::optional<std::size_t> {
            const std::size_t n = std::min(size, bytes[i].size() - at[i]);
            std::copy_n(bytes[i].data() + at[i], n, buffer);
            at[i] += n;
            return n;
        });
    read_inventory(
        inputs,
        [&](std::string_view b) {
            out += b;
            return true;
        },
        output, join_of);
    return out;
}

// The page without the section a store's newest import leads with.
std::string without_news(std::string page) {
    const auto at = page.find(",\"news\":{");
    if (at == std::string::npos) return page;
    return page.erase(at, page.find("}</script>", at) - at);
}

// The page without its machines' "last seen", the one thing a store knows that a file does not
// (when it imported a run), and which a store cannot give (the facts line's time); other forms
// are as they are.
std::string without_seen(std::string page) {
    for (auto at = page.find("\"last_seen\":"); at != std::string::npos;
         at = page.find("\"last_seen\":", at)) {
        const auto end = page[at + 12] == '{' ? page.find('}', at) + 1 : at + 16;
        page.erase(at, end - at);
    }
    return page;
}

TEST_P(Store, ReadBackGivesWhatTheReportFilesGiveInEveryFormat) {
    // Runs of every kind in two files: whole, cut short, another machine, an OS change and a
    // drive gone, identical twice, a hostile name; a run with a scan that found nothing.
    std::string first = run_of();
    std::string cut = run_of({named("SKLAD")});
    cut.resize(cut.find(kClosingRule));
    first += cut + run_of({kNewOs, kNoDriveD}) + run_of() + run_of();
    const fs::path second = dir_.path / "second.txt";
    const std::string second_bytes =
        run_of({{"Наименование ООО «Ромашка»", "Наименование </script><b>\"Рога\" & 'копыта'"},
                kLessMemory}) +
        run_of({named("SKLAD"), kOtherCpu}) +
        run_of({{" IP -  192.168.1.1\r\n", ""}, {" IP -  192.168.1.4\r\n", ""},
                {" IP -  192.168.1.5\r\n", ""}, {" -  Arial\r\n", ""}});
    write_file(report_, first);
    write_file(second, second_bytes);
    import(report_);
    import(second);
    struct Case {
        ReadFormat format;
        bool latest;
    } cases[] = {{ReadFormat::Jsonl, false}, {ReadFormat::Csv, false},
                 {ReadFormat::DrivesCsv, false}, {ReadFormat::Jsonl, true},
                 {ReadFormat::Csv, true},       {ReadFormat::Html, false}};
    for (const auto& c : cases) {
        ReadOutput output;
        output.format = c.format;
        output.latest = c.latest;
        const auto stored = read_back(output);
        ASSERT_TRUE(stored.read) << stored.text;
        const std::string from_files = read_files({report_.string(), second.string()}, output);
        EXPECT_FALSE(from_files.empty());
        EXPECT_EQ(without_seen(without_news(stored.text)), without_seen(from_files))
            << "format " << static_cast<int>(c.format) << (c.latest ? " --latest" : "");
        // The runs have no time of their own: the store's page sees them at their import.
        if (c.format == ReadFormat::Html) {
            EXPECT_NE(stored.text.find(R"(","from":"import"})"), std::string::npos);
        }
    }
    // The page from a store is led by its newest import, the file's page is not.
    ReadOutput page;
    page.format = ReadFormat::Html;
    EXPECT_NE(read_back(page).text.find(",\"news\":{"), std::string::npos);
    EXPECT_EQ(read_files({report_.string()}, page).find(",\"news\":{"), std::string::npos);
}

// The runs table as stores made by earlier versions have it: the same columns and types in
// another order.
std::string earlier_runs_table(Engine e) {
    return std::string("CREATE TABLE runs (id ") +
           (e == Engine::Sqlite ? "INTEGER PRIMARY KEY" : "BIGINT PRIMARY KEY") +
           ", source_id BIGINT NOT NULL REFERENCES sources(id),"
           " import_id BIGINT NOT NULL REFERENCES imports(id), run_hash BIGINT NOT NULL,"
           " hash_ordinal BIGINT NOT NULL, offset_bytes BIGINT NOT NULL,"
           " end_bytes BIGINT NOT NULL, line BIGINT NOT NULL, run_no BIGINT NOT NULL,"
           " machine TEXT, organization TEXT, inn TEXT, kpp TEXT, tel TEXT, address TEXT,"
           " stamped_at TEXT, computer TEXT, computer_name TEXT, date_separator TEXT,"
           " time_separator TEXT, decimal_separator TEXT, windows_dir TEXT, language TEXT,"
           " country TEXT, currency TEXT, long_date TEXT, day_names TEXT NOT NULL,"
           " short_day_names TEXT NOT NULL, screen_width BIGINT, screen_height BIGINT, os TEXT,"
           " processor TEXT, physical_total_kb BIGINT, physical_available_kb BIGINT,"
           " virtual_total_kb BIGINT, virtual_available_kb BIGINT, local_ip TEXT,"
           " hosts_scanned BOOLEAN NOT NULL, fonts_listed BOOLEAN NOT NULL,"
           " complete BOOLEAN NOT NULL, problems TEXT NOT NULL, imported_at TEXT NOT NULL,"
           " UNIQUE (source_id, run_hash, hash_ordinal))";
}

// The latest view over those columns, as those stores have it.
std::string earlier_latest_view(const std::string& view, Engine e) {
    std::string table = earlier_runs_table(e), earlier, now;
    table = table.substr(table.find('(') + 1);
    table.resize(table.find(", UNIQUE"));
    for (std::size_t at = 0; at < table.size();) {
        const auto end = std::min(table.find(", ", at), table.size());
        earlier += (earlier.empty() ? "" : ", ") + table.substr(at, table.find(' ', at) - at);
        at = end + 2;
    }
    for (const auto c : schema::kRunColumns) now += (now.empty() ? "" : ", ") + std::string(c);
    std::string out = view;
    const auto at = out.find(now);
    if (at == std::string::npos) ADD_FAILURE() << "no column list in " << view;
    return at == std::string::npos ? out : out.replace(at, now.size(), earlier);
}

// The facts line of the run whose bytes are `run`, appended at `offset`.
std::string facts_line(std::uint64_t offset, const std::string& run, const std::string& facts) {
    return "{\"format\":1,\"report\":{\"offset\":" + std::to_string(offset) +
           ",\"length\":" + std::to_string(run.size()) + ",\"sha256\":\"" + sha256_hex(run) +
           "\"},\"time\":\"2027-01-04T09:04:40+03:00\",\"computer\":\"OFFICE-7\",\"facts\":" +
           facts + "}\n";
}

// Runs and their facts lines appended as a machine's runs write them; `imports` between.
// A workbook as text: each sheet's name, then its rows, "|" between the cells; without when
// the runs were last seen, which a store tells by their import.
class TextBook final : public XlsxFile {
  public:
    std::size_t add_sheet(const SheetLayout& layout) override {
        text_.emplace_back(layout.name + "\n");
        auto& seen = seen_.emplace_back();
        for (std::size_t c = 0; c < layout.columns.size(); ++c)
            if (layout.columns[c].header == "Последний раз" || layout.columns[c].header == "Время из")
                seen.push_back(c);
        return text_.size() - 1;
    }
    void add_row(std::size_t sheet, const std::vector<SpreadsheetCell>& cells) override {
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (std::ranges::find(seen_[sheet], c) == seen_[sheet].end())
                text_[sheet] += (c ? "|" : "") + cells[c].text;
        text_[sheet] += "\n";
    }
    void set_widths(std::size_t, const std::vector<double>&) override {}
    std::variant<std::string, Text> close() override {
        std::string all;
        for (const auto& t : text_) all += t;
        return all;
    }

  private:
    std::vector<std::string> text_;
    std::vector<std::vector<std::size_t>> seen_;  // each sheet's last-seen columns
};

TEST_P(Store, FactsGoToTheirRunsAsTheyComeAndReadBackAsTheFilesGive) {
    const fs::path facts = dir_.path / "Informations.facts.jsonl";
    const std::string a = run_of(), b = run_of({kNewOs}), c = run_of({named("SKLAD")});
    // A member not known today and hostile text are kept as the line gives them.
    const std::string fa =
        R"({"identity":{"system":{"serial":"S\"1</script>\u0001"}},"volumes":[1]})";
    const std::string fb =
        R"({"processor":{"cores":4},"disks":[{"model":"M","size_bytes":1073741824,"ssd":true}]})";
    const std::string fc = R"({"software":null,"unknown":{"software":"not asked"}})";
    auto into = [&] {
        std::vector<Text> said;
        EXPECT_EQ(read_into({report_.string()}, target_, [&](const Text& t) { said.push_back(t); }),
                  0);
    };
    auto stored = [&] {
        return rows(
            "SELECT r.offset_bytes, f.facts FROM run_facts f JOIN runs r ON r.id ="
            " f.run_id ORDER BY r.offset_bytes");
    };
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    const std::string b_at = std::to_string(a.size()), c_at = std::to_string(a.size() + b.size());
    // B's run is there, its line not yet: it is taken at the next import.
    write_file(report_, a + b);
    write_file(facts, facts_line(0, a, fa));
    into();
    EXPECT_EQ(stored(), (Rows{{"0", fa}}));
    // A line of another run's bytes and one no facts line are passed over; one beyond the
    // report's end waits, the lines after it taken all the same.
    append_file(facts, facts_line(a.size(), b, fb) + facts_line(0, b, "{}") + "not json\n" +
                           facts_line(a.size() + b.size() + c.size(), c, "{}"));
    into();
    EXPECT_EQ(stored(), (Rows{{"0", fa}, {b_at, fb}}));
    // C and its line in one import.
    append_file(report_, c);
    append_file(facts, facts_line(a.size() + b.size(), c, fc));
    into();
    EXPECT_EQ(stored(), (Rows{{"0", fa}, {b_at, fb}, {c_at, fc}}));
    EXPECT_EQ(count("run_facts"), 3u);
    for (const auto format : {ReadFormat::Jsonl, ReadFormat::Html, ReadFormat::Xlsx}) {
        ReadOutput output;
        output.format = format;
        output.xlsx = [] { return std::unique_ptr<XlsxFile>(new TextBook); };
        const auto back = read_back(output);
        ASSERT_TRUE(back.read) << back.text;
        EXPECT_EQ(without_seen(without_news(back.text)),
                  without_seen(read_files({report_.string()}, output, true)));
        if (format == ReadFormat::Xlsx) {  // the facts' sheets from the facts given back
            EXPECT_NE(back.text.find("Диски (физические)\n2|"), std::string::npos) << back.text;
        }
    }
    // A run without its line: null and why, as --read of the files says.
    append_file(report_, a);
    into();
    ReadOutput jsonl;
    jsonl.format = ReadFormat::Jsonl;
    const std::string back = read_back(jsonl).text;
    EXPECT_EQ(back, read_files({report_.string()}, jsonl, true));
    EXPECT_NE(back.find("no line of the facts file belongs to this run"), std::string::npos);
}

// The facts file named instead of the one beside the report; one that cannot be read is said,
// the runs stored without their facts.
// The facts' changes at import: each run compared with what its machine's facts last told,
// across imports, a list written only as its hash standing for the one last written whole.
TEST_P(Store, HardwareAndSoftwareChangesComeFromTheFactsAcrossImports) {
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    const fs::path facts = dir_.path / "Informations.facts.jsonl";
    const std::string whole = R"("software":[{"name":"7-Zip","version":"19.00"},)"
                              R"({"name":"Firefox","version":"115.0"}],"software_sha256":"aaaa")";
    const std::string hash_only = R"("software":null,"software_sha256":"aaaa")";
    auto fact = [](const std::string& disk, const std::string& bios, const std::string& software) {
        return R"({"identity":{"bios":{"version":")" + bios + R"("}},"disks":[{"name":"sda",)"
               R"("serial":"S1"},{"name":"sdb","serial":")" + disk + R"("}],)" + software + "}";
    };
    const std::string upgraded =
        R"("software":[{"name":"Firefox","version":"128.0"}],"software_sha256":"bbbb")";
    const std::vector<std::string> lines = {fact("S2", "1.49", whole), fact("S9", "1.49", hash_only),
                                            fact("S9", "1.55", hash_only),
                                            fact("S9", "1.55", upgraded)};
    const std::string run = run_of();
    write_file(report_, "");
    write_file(facts, "");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        append_file(facts, facts_line(i * run.size(), run, lines[i]));
        append_file(report_, run);
        EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    }
    EXPECT_EQ(rows("SELECT field, drive, old_value, new_value FROM changes ORDER BY to_run, field"),
              (Rows{{"disk_replaced", "sdb", "S2", "S9"},
                    {"bios_updated", std::nullopt, "1.49", "1.55"},
                    {"software_removed", "7-Zip", "19.00", std::nullopt},
                    {"software_upgraded", "Firefox", "115.0", "128.0"}}));
}

// 50 machines from one image without a fresh identity: each flagged as long as its latest
// facts share the installation id with other hardware; one reinstalled clears its own. The page
// made from the store shows the same.
TEST_P(Store, ClonesOfOneImageAreEachFlaggedUntilReinstalled) {
    const fs::path facts = dir_.path / "Informations.facts.jsonl";
    auto fact = [](int i, const std::string& install) {
        return R"({"identity":{"system":{"serial":"SN)" + std::to_string(i) +
               R"("},"os_install_id":")" + install + R"("}})";
    };
    std::string report, lines;
    for (int i = 0; i < 50; ++i) {
        const std::string run = run_of({named("PC-" + std::to_string(i))});
        lines += facts_line(report.size(), run, fact(i, "IMAGE"));
        report += run;
    }
    write_file(report_, report);
    write_file(facts, lines);
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    auto on_rows = [&] {
        return std::stoul(
            *rows("SELECT count(*) FROM current_flags WHERE kind = 'cloned_image'")[0][0]);
    };
    auto on_page = [&] {
        ReadOutput html;
        html.format = ReadFormat::Html;
        const std::string page = without_news(read_back(html).text);
        std::size_t n = 0;
        for (auto at = page.find("\"kind\":\"cloned_image\""); at != std::string::npos;
             at = page.find("\"kind\":\"cloned_image\"", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(on_rows(), 50u);
    EXPECT_EQ(on_page(), 50u);
    const std::string again = run_of({named("PC-0")});
    append_file(facts, facts_line(report.size(), again, fact(0, "FRESH")));
    append_file(report_, again);
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    EXPECT_EQ(on_rows(), 49u) << "PC-0 has an identity of its own now";
    EXPECT_EQ(on_page(), 49u);
    EXPECT_EQ(rows("SELECT field, old_value, new_value FROM changes WHERE machine = 'pc-0'"),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"reinstalled", "IMAGE", "FRESH"}}));
}

// A machine renamed between two imports: its first run under the new name is compared with
// the old one's last, and says so.
TEST_P(Store, AMachineRenamedIsToldByItsFacts) {
    const fs::path facts = dir_.path / "Informations.facts.jsonl";
    const std::string f = R"({"identity":{"system":{"serial":"SN1"},"os_install_id":"ID"}})";
    const std::string a = run_of(), b = run_of({named("BUH-1"), kNewOs});
    write_file(report_, a);
    write_file(facts, facts_line(0, a, f));
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    append_file(report_, b);
    append_file(facts, facts_line(a.size(), b, f));
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    EXPECT_EQ(rows("SELECT machine, from_run, to_run, field, old_value, new_value FROM changes"
                   " ORDER BY field"),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"buh-1", "1", "2", "os", "Windows NT 6.1 (Build 7601)",
                   "Windows NT 10.0 (Build 19045)"},
                  {"buh-1", "1", "2", "renamed", "office-7", "buh-1"}}));
}

TEST_P(Store, FactsFileNamedIsTheOneTaken) {
    const std::string a = run_of();
    write_file(report_, a);
    write_file(dir_.path / "Informations.facts.jsonl", facts_line(0, a, "{\"os\":\"beside\"}"));
    fs::create_directories(dir_.path / "elsewhere");
    const fs::path named = dir_.path / "elsewhere" / "copy.jsonl";
    write_file(named, facts_line(0, a, "{\"os\":\"named\"}"));
    std::vector<std::string> said;
    EXPECT_EQ(read_into(
                  {report_.string()}, target_, [&](const Text& t) { said.push_back(to_utf8(t)); },
                  kServerLockWait, (dir_.path / "missing.jsonl").string()),
              2);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.front().find("missing.jsonl"), std::string::npos) << said.front();
    EXPECT_EQ(count("runs"), 1u);
    EXPECT_EQ(count("run_facts"), 0u);
    EXPECT_EQ(read_into(
                  {report_.string()}, target_, [](const Text&) {}, kServerLockWait, named.string()),
              0);
    EXPECT_EQ(rows("SELECT facts FROM run_facts"),
              (std::vector<std::vector<std::optional<std::string>>>{{"{\"os\":\"named\"}"}}));
}

// A copy of a report with the facts file of the original: a line whose offset is not its run's
// goes to the first run of its bytes without its line, so two byte-identical runs take one line
// each, in order; a line of a run the copy lacks goes nowhere.
TEST_P(Store, FactsOfACopiedOrRotatedReportJoinByHash) {
    const std::string a = run_of(), x = run_of({named("SKLAD")}), c = run_of({kNewOs});
    ASSERT_NE(a.size(), x.size());
    const fs::path original = dir_.path / "original.jsonl";
    write_file(original, facts_line(0, a, R"({"n":"a"})") + facts_line(a.size(), x, R"({"n":1})") +
                             facts_line(a.size() + x.size(), x, R"({"n":2})"));
    struct Case {
        const char* what;
        std::string report;
        std::size_t x_at;  // where the first of the two runs of x starts in the copy
    } cases[] = {
        {"copied behind another run", c + x + x, c.size()},
        {"rotated: the first run cut off", x + x, 0},
    };
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    for (const Case& k : cases) {
        const fs::path copy = dir_.path / (std::string(k.what).substr(0, 6) + ".txt");
        write_file(copy, k.report);
        EXPECT_EQ(
            read_into(
                {copy.string()}, target_, [](const Text&) {}, kServerLockWait, original.string()),
            0)
            << k.what;
        EXPECT_EQ(rows("SELECT r.offset_bytes, f.facts FROM run_facts f JOIN runs r ON r.id ="
                       " f.run_id JOIN sources s ON s.id = r.source_id WHERE s.path LIKE '%" +
                       copy.filename().string() + "' ORDER BY r.offset_bytes"),
                  (Rows{{std::to_string(k.x_at), R"({"n":1})"},
                        {std::to_string(k.x_at + x.size()), R"({"n":2})"}}))
            << k.what;
    }
}

// Each kind of fact in its table; what no column holds (members a newer writer adds, the
// reasons) in `other`; a software list given by its hash alone taken from the run that held it.
TEST_P(Store, FactsAreTakenApartByKind) {
    const std::string a = run_of(), b = run_of({kNewOs}), c = run_of({named("SKLAD")});
    const std::string whole =
        R"({"identity":{"system":{"manufacturer":"ACME","serial":null,"unknown":{"serial":"needs root"}},)"
        R"("bios":{"vendor":"ACME","version":"1.2","date":"07/05/2021"}},)"
        R"("processor":{"model":"CPU \"X\"","cores":4,"threads":"8"},)"
        R"("disks":[{"name":"nvme0n1","size_bytes":256060514304,"ssd":true,"bus":"NVMe",)"
        R"("volumes":[{"label":"root"}]},{"name":"sda","ssd":false}],)"
        R"("network":[{"name":"eth0","mac":"02:00:00:00:00:01","kind":"wired","speed_mbps":1000}],)"
        R"("software":[{"name":"bash","version":"5.2"},{"name":"zsh","version":"5.9"}],)"
        R"("software_sha256":"aa11","printers":[{"name":"P1"}]})";
    const std::string by_hash = R"({"software":null,"software_sha256":"aa11"})";
    const std::string unknown_hash = R"({"software":null,"software_sha256":"bb22"})";
    write_file(report_, a + b + c);
    write_file(dir_.path / "Informations.facts.jsonl",
               facts_line(0, a, whole) + facts_line(a.size(), b, by_hash) +
                   facts_line(a.size() + b.size(), c, unknown_hash));
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    const auto n = std::nullopt;
    EXPECT_EQ(rows("SELECT system_manufacturer, system_serial, bios_version, processor_model,"
                   " processor_cores, processor_threads, software_sha256, other FROM run_facts"
                   " ORDER BY run_id LIMIT 1"),
              (Rows{{"ACME", n, "1.2", "CPU \"X\"", "4", n, "aa11",
                     R"({"identity":{"system":{"unknown":{"serial":"needs root"}}},)"
                     R"("processor":{"threads":"8"},"printers":[{"name":"P1"}]})"}}));
    EXPECT_EQ(
        rows("SELECT pos, name, size_bytes, ssd, bus, other FROM disks ORDER BY pos"),
        (Rows{{"0", "nvme0n1", "256060514304", "1", "NVMe", R"({"volumes":[{"label":"root"}]})"},
              {"1", "sda", n, "0", n, n}}));
    EXPECT_EQ(rows("SELECT name, mac, kind, speed_mbps FROM network_adapters"),
              (Rows{{"eth0", "02:00:00:00:00:01", "wired", "1000"}}));
    // The second run's list is the first's; the third's hash was never written whole.
    EXPECT_EQ(rows("SELECT f.run_id - (SELECT min(run_id) FROM run_facts), s.pos, s.name,"
                   " s.version FROM run_facts f JOIN software s ON s.run_id = f.run_id"
                   " ORDER BY f.run_id, s.pos"),
              (Rows{{"0", "0", "bash", "5.2"},
                    {"0", "1", "zsh", "5.9"},
                    {"1", "0", "bash", "5.2"},
                    {"1", "1", "zsh", "5.9"}}));
    EXPECT_EQ(rows("SELECT f.software_from_run - (SELECT min(run_id) FROM run_facts) FROM"
                   " run_facts f ORDER BY f.run_id"),
              (Rows{{"0"}, {"0"}, {n}}));
    EXPECT_EQ(count("memory_modules") + count("monitors"), 0u);
}

// A store as earlier versions left it (before the facts had tables of their own; before each
// flag was a state or an event): read as it is, then brought up in one step by the next import,
// its runs then taking their facts and its flags their lasting.
TEST_P(Store, StoreOfAnEarlierVersionIsBroughtUpByTheNextImport) {
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    for (const std::int64_t version : {1, 2, 3, 4, 5}) {
        SetUp();
        const std::string a = run_of({kLowFreeC}), b = run_of({kLowFreeC, kNewOs});
        write_file(report_, a);
        import(report_);
        append_file(report_, b);
        import(report_);
        // As the program of that version left it: before 6 no index of the installation ids,
        // before 5 flags without their values, before 4 hosts without their names, before 3
        // neither states nor events, a low drive flagged only where it fell low.
        if (version < 5) {
            raw("DROP VIEW current_flags");
            raw("ALTER TABLE flags DROP COLUMN old_value");
            raw("ALTER TABLE flags DROP COLUMN new_value");
        }
        if (version == 3 || version == 4)
            raw(schema::migrations(GetParam())[1].back());  // the view as version 3 made it
        if (version < 4)
            for (const char* column : {"name", "netbios", "workgroup", "mac", "maker"})
                raw(std::string("ALTER TABLE hosts DROP COLUMN ") + column);
        if (version < 3) {
            raw("ALTER TABLE flags DROP COLUMN lasting");
            raw("DELETE FROM flags WHERE kind = 'low_free' AND run_id = (SELECT max(id) FROM "
                "runs)");
        }
        for (const auto& o : schema::own_objects(GetParam()))
            if (!std::ranges::any_of(
                    schema::own_objects(GetParam(), version),
                    [&](const schema::Object& old) { return old.name == o.name; }) &&
                o.kind != "view")
                raw((o.kind == "table" ? "DROP TABLE IF EXISTS " : "DROP INDEX IF EXISTS ") +
                    o.name);
        raw("UPDATE meta SET value = '" + std::to_string(version) +
            "' WHERE key = 'schema_version'");
        ReadOutput jsonl;
        jsonl.format = ReadFormat::Jsonl;
        auto back = read_back(jsonl);
        ASSERT_TRUE(back.read) << back.text;
        EXPECT_EQ(back.text, read_files({report_.string()}, jsonl));
        write_file(dir_.path / "Informations.facts.jsonl",
                   facts_line(0, a, "{\"os\":null}") + facts_line(a.size(), b, "{\"os\":null}"));
        EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
        EXPECT_EQ(raw("SELECT value FROM meta WHERE key = 'schema_version'")[0][0],
                  std::to_string(schema::kVersion));
        EXPECT_EQ(rows("SELECT facts FROM run_facts"),
                  (Rows{{"{\"os\":null}"}, {"{\"os\":null}"}}))
            << "version " << version;
        back = read_back(jsonl);
        EXPECT_EQ(back.text, read_files({report_.string()}, jsonl, true)) << "version " << version;
        EXPECT_EQ(rows("SELECT run_id, kind, lasting FROM flags ORDER BY run_id, kind"),
                  (Rows{{"1", "low_free", "state"},
                        {"2", "low_free", "state"},
                        {"2", "os_changed", "event"}}))
            << "version " << version;
        EXPECT_EQ(rows("SELECT run_id, kind, drive FROM current_flags ORDER BY kind"),
                  (Rows{{"2", "low_free", "C"}, {"2", "os_changed", std::nullopt}}))
            << "version " << version;
        fs::remove(report_);
        fs::remove(dir_.path / "Informations.facts.jsonl");
    }
}

// The scan's hosts take their names, MAC and maker from the run's facts line (--names), by
// address; an address the run did not list and a member that is no text are passed over.
TEST_P(Store, HostsTakeTheirNamesFromTheFactsLine) {
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    const std::string a = run_of();
    write_file(report_, a);
    write_file(dir_.path / "Informations.facts.jsonl",
               facts_line(0, a,
                          "{\"hosts\":[{\"address\":\"192.168.1.1\",\"name\":\"gw.office\","
                          "\"netbios\":\"GW\",\"workgroup\":\"OFFICE\",\"mac\":"
                          "\"00:1b:21:00:00:01\",\"maker\":\"Intel Corporate\"},"
                          "{\"address\":\"192.168.1.4\",\"name\":null,\"netbios\":null,"
                          "\"workgroup\":null,\"mac\":\"02:00:00:00:00:04\",\"maker\":null},"
                          "{\"address\":\"192.168.1.99\",\"name\":\"elsewhere\"},"
                          "{\"address\":\"192.168.1.5\",\"name\":5}]}"));
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    EXPECT_EQ(rows("SELECT address, name, netbios, workgroup, mac, maker FROM hosts ORDER BY pos"),
              (Rows{{"192.168.1.1", "gw.office", "GW", "OFFICE", "00:1b:21:00:00:01",
                     "Intel Corporate"},
                    {"192.168.1.4", std::nullopt, std::nullopt, std::nullopt,
                     "02:00:00:00:00:04", std::nullopt},
                    {"192.168.1.5", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt}}));
}

// A MAC that answered a scan and is no stored adapter's is an unknown device: a state of the run
// that saw it, gone from the row once the machine's next run no longer sees it, kept in the
// history.
TEST_P(Store, AnUnknownDeviceHoldsWhileTheLatestRunSeesIt) {
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    const std::string a = run_of(), b = run_of({kOtherSerial});
    const std::string own = "{\"address\":\"192.168.1.1\",\"mac\":\"00:1b:21:00:00:01\"}";
    const std::string adapters = "\"network\":[{\"name\":\"eth0\",\"mac\":\"00:1b:21:00:00:01\"}]";
    const fs::path facts = dir_.path / "Informations.facts.jsonl";
    write_file(report_, a);
    write_file(facts, facts_line(0, a,
                                 "{" + adapters + ",\"hosts\":[" + own +
                                     ",{\"address\":\"192.168.1.4\",\"mac\":"
                                     "\"02:00:00:00:00:04\",\"maker\":null},{\"address\":"
                                     "\"192.168.1.5\",\"mac\":\"00:00:0c:00:00:05\",\"maker\":"
                                     "\"Cisco Systems, Inc\"}]}"));
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    const Rows seen{{"office-7", "unknown_device", "02:00:00:00:00:04 192.168.1.4"},
                    {"office-7", "unknown_device", "00:00:0c:00:00:05 192.168.1.5 (Cisco Systems, Inc)"}};
    EXPECT_EQ(rows("SELECT machine, kind, detail FROM current_flags WHERE kind = 'unknown_device'"
                   " ORDER BY detail DESC"),
              seen);
    append_file(report_, b);
    append_file(facts, facts_line(a.size(), b, "{" + adapters + ",\"hosts\":[" + own + "]}"));
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    EXPECT_EQ(rows("SELECT kind FROM current_flags WHERE kind = 'unknown_device'"), Rows{});
    EXPECT_EQ(rows("SELECT machine, kind, detail FROM flags WHERE kind = 'unknown_device'"
                   " ORDER BY detail DESC"),
              seen);
}

// A state is on the row while the machine's latest run shows it; an event for the imports of
// its source after it up to the threshold; both stay in the flags' history. The page made from
// the store shows the same.
TEST_P(Store, FlagsOnTheRowsAreTheLatestRunsStatesAndTheRecentEvents) {
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    const std::size_t n = history::kRules.event_imports;
    auto on_row = [&] {
        return rows("SELECT kind, drive FROM current_flags WHERE machine = 'office-7' ORDER BY kind");
    };
    auto page_kinds = [&] {
        ReadOutput html;
        html.format = ReadFormat::Html;
        const std::string page = without_news(read_back(html).text);
        std::vector<std::string> kinds;
        for (const char* kind : {"low_free", "memory_decreased"})
            if (page.find(std::string("\"kind\":\"") + kind + "\"") != std::string::npos)
                kinds.push_back(kind);
        return kinds;
    };
    write_file(report_, run_of({kLowFreeC}));
    import(report_);
    EXPECT_EQ(on_row(), (Rows{{"low_free", "C"}}));
    EXPECT_EQ(page_kinds(), std::vector<std::string>{"low_free"});
    // docs/store.md's query of it, in both engines.
    EXPECT_EQ(rows("SELECT machine, drive, CAST(new_value AS BIGINT) / 1024 AS free_mb FROM"
                   " current_flags WHERE kind = 'low_free' ORDER BY CAST(new_value AS BIGINT)"),
              (Rows{{"office-7", "C", "1"}}));
    append_file(report_, run_of({kLessMemory}));
    import(report_);
    EXPECT_EQ(on_row(), (Rows{{"memory_decreased", std::nullopt}})) << "the space is back";
    EXPECT_EQ(rows("SELECT old_value, new_value FROM current_flags"),
              (Rows{{"8286208", "4143104"}}))
        << "the values behind it, as the changes hold them";
    EXPECT_EQ(page_kinds(), std::vector<std::string>{"memory_decreased"});
    for (std::size_t i = 1; i <= n; ++i) {
        append_file(report_, run_of({named("SKLAD-" + std::to_string(i))}));
        import(report_);
        // The import that ages the event out is the one the machine has missed too many of.
        const Rows expected = i < n ? Rows{{"memory_decreased", std::nullopt}}
                                    : Rows{{"not_seen", std::nullopt}};
        EXPECT_EQ(on_row(), expected) << i << " imports after the event";
    }
    EXPECT_EQ(page_kinds(), std::vector<std::string>{});
    EXPECT_EQ(rows("SELECT kind FROM flags WHERE machine = 'office-7' ORDER BY run_id, kind"),
              (Rows{{"low_free"}, {"memory_decreased"}, {"not_seen"}}))
        << "the history keeps them all";
}

// PostgreSQL's times and JSON in types of their own, under SQLite's column names: a user's query
// computes with them. Stores of every earlier version (their times and lists text) are read as
// they are and brought up to this one in the next import's transaction; the records read back
// do not change.
class EarlierStore : public Store {
  protected:
    // The store of one run with its facts, then as the program of `version` left it.
    void make(int version) {
        const std::string a = run_of();
        write_file(report_, a);
        write_file(dir_.path / "Informations.facts.jsonl", facts_line(0, a, kFacts));
        EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
        raw("DROP VIEW current_flags");
        if (GetParam() == Engine::Postgres) {
            raw("DROP VIEW latest");
            for (const auto& [table, column] : kRetyped)
                raw(std::string("ALTER TABLE ") + table + " ALTER COLUMN " + column +
                    " TYPE TEXT USING " + column + "::text");
            for (const auto& o : schema::own_objects(GetParam()))
                if (o.name == "latest") raw(o.sql);
        }
        // Before each flag was a state or an event.
        if (version < 3)
            raw("ALTER TABLE flags DROP COLUMN lasting");
        else
            for (const auto& o : schema::own_objects(GetParam()))
                if (o.name == "current_flags") raw(o.sql);
        if (version < 2)
            for (const auto& o : schema::own_objects(GetParam()))
                if (!std::ranges::any_of(
                        schema::own_objects(GetParam(), 1),
                        [&](const schema::Object& old) { return old.name == o.name; }) &&
                    o.kind != "view")
                    raw((o.kind == "table" ? "DROP TABLE IF EXISTS " : "DROP INDEX IF EXISTS ") +
                        o.name);
        raw("UPDATE meta SET value = '" + std::to_string(version) +
            "' WHERE key = 'schema_version'");
    }
    // Over again from an empty database of the same name.
    void reset() {
        const auto objects = schema::own_objects(GetParam());
        for (auto o = objects.rbegin(); o != objects.rend(); ++o)  // a view before what it reads
            if (o->kind == "view") raw("DROP VIEW IF EXISTS " + o->name);
        for (const auto& o : schema::own_objects(GetParam()))
            if (o.kind == "table")
                raw("DROP TABLE IF EXISTS " + o.name +
                    (GetParam() == Engine::Postgres ? " CASCADE" : ""));
    }
    // The columns of a type of their own, by table.
    std::vector<std::vector<std::optional<std::string>>> typed_columns() {
        if (GetParam() == Engine::Sqlite) return {};  // SQLite's types are its values'
        return raw(
            "SELECT table_name, column_name, data_type FROM information_schema.columns WHERE"
            " table_schema = current_schema() AND data_type IN ('timestamp with time zone',"
            " 'jsonb', 'json') ORDER BY table_name, column_name");
    }
    static constexpr char kFacts[] = R"({"os":{"name":"Debian GNU/Linux"},"disks":[]})";
    static constexpr std::pair<const char*, const char*> kRetyped[] = {
        {"sources", "last_import_at"}, {"imports", "imported_at"},
        {"runs", "imported_at"},       {"runs", "day_names"},
        {"runs", "short_day_names"},   {"runs", "problems"},
        {"run_facts", "facts"},        {"run_facts", "other"},
        {"disks", "other"},            {"memory_modules", "other"},
        {"monitors", "other"},         {"network_adapters", "other"},
        {"software", "other"}};
};

TEST_P(EarlierStore, IsReadAsItIsAndMigratedWithTheRecordsUnchanged) {
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    Rows types;
    if (GetParam() == Engine::Postgres) {
        auto time = [](const char* t, const char* c) {
            return std::vector<std::optional<std::string>>{t, c, "timestamp with time zone"};
        };
        auto json = [](const char* t, const char* c, const char* type) {
            return std::vector<std::optional<std::string>>{t, c, type};
        };
        types = {json("disks", "other", "json"),
                 time("imports", "imported_at"),
                 json("memory_modules", "other", "json"),
                 json("monitors", "other", "json"),
                 json("network_adapters", "other", "json"),
                 json("run_facts", "facts", "json"),
                 json("run_facts", "other", "json"),
                 json("runs", "day_names", "jsonb"),
                 time("runs", "imported_at"),
                 json("runs", "problems", "jsonb"),
                 json("runs", "short_day_names", "jsonb"),
                 json("software", "other", "json"),
                 time("sources", "last_import_at")};
    }
    // The views' columns are their tables'.
    auto of_tables = [](Rows rows) {
        std::erase_if(rows,
                      [](const auto& r) { return r[0] == "latest" || r[0] == "current_flags"; });
        return rows;
    };
    write_file(report_, run_of());
    EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
    EXPECT_EQ(of_tables(typed_columns()), types) << "a store made now";
    reset();
    // The versions before the hosts' names are brought up through that step too (its own tests);
    // here the store of the version before the types.
    for (const int version : {6}) {
        SCOPED_TRACE("version " + std::to_string(version));
        make(version);
        EXPECT_EQ(of_tables(typed_columns()), Rows{});
        for (const bool migrated : {false, true}) {
            for (const auto format : {ReadFormat::Jsonl, ReadFormat::Csv, ReadFormat::DrivesCsv}) {
                ReadOutput output;
                output.format = format;
                const auto stored = read_back(output);
                ASSERT_TRUE(stored.read) << stored.text;
                // A store of version 1 holds no facts until the import that adds their tables.
                EXPECT_EQ(stored.text, read_files({report_.string()}, output, migrated || version > 1))
                    << migrated;
            }
            if (migrated) break;
            EXPECT_EQ(read_into({report_.string()}, target_, [](const Text&) {}), 0);
        }
        EXPECT_EQ(raw("SELECT value FROM meta WHERE key = 'schema_version'")[0][0],
                  std::to_string(schema::kVersion));
        EXPECT_EQ(of_tables(typed_columns()), types);
        if (GetParam() == Engine::Postgres) {
            // What a user asks of the types: times compared with now, JSON taken apart.
            EXPECT_EQ(raw("SELECT count(*) FROM runs WHERE imported_at > now() - interval '1 day'"
                          " AND problems = '[]'::jsonb AND day_names->>0 = 'понедельник'"),
                      (Rows{{"1"}}));
            EXPECT_EQ(raw("SELECT facts->'os'->>'name' FROM run_facts"),
                      (Rows{{"Debian GNU/Linux"}}));
        }
        reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, EarlierStore, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) {
                             return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(Store, StoreMadeEarlierIsReadAndWrittenByItsColumnsNames) {
    for (std::string sql : schema::create(GetParam())) {
        if (sql.rfind("CREATE TABLE runs ", 0) == 0) sql = earlier_runs_table(GetParam());
        if (sql.rfind("CREATE VIEW latest ", 0) == 0) sql = earlier_latest_view(sql, GetParam());
        raw(sql);
    }
    write_file(report_, run_of());
    import(report_);
    append_file(report_, run_of({kNewOs, kNoDriveD}) + run_of({named("SKLAD")}));
    import(report_);
    EXPECT_EQ(rows("SELECT field, old_value, new_value FROM changes ORDER BY to_run"),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"os", "Windows NT 6.1 (Build 7601)", "Windows NT 10.0 (Build 19045)"},
                  {"drive_gone", std::nullopt, std::nullopt}}));
    for (const auto format : {ReadFormat::Jsonl, ReadFormat::Csv, ReadFormat::DrivesCsv}) {
        ReadOutput output;
        output.format = format;
        const auto stored = read_back(output);
        ASSERT_TRUE(stored.read) << stored.text;
        EXPECT_EQ(stored.text, read_files({report_.string()}, output));
    }
}

// Two imports of one file: the section leading the page holds exactly what the second brought.
TEST_P(Store, NewestImportHoldsExactlyWhatItBrought) {
    write_file(report_, run_of() + run_of({named("SKLAD")}));
    import(report_);
    append_file(report_, run_of({kLessMemory}) + run_of({named("SKLAD"), kNoDriveD}) +
                             run_of({named("NEWPC")}) + run_of({named("NEWPC"), kNewOs}));
    import(report_);
    import(report_);  // nothing new: not the import the page speaks of
    auto db = connect();
    const auto news = newest_import(*db, [](std::int64_t id) { return std::size_t(id * 10); });
    ASSERT_TRUE(news);
    EXPECT_EQ(news->imported_at, "2026-12-25T10:00:01.000Z");
    EXPECT_EQ(news->sources, std::vector<std::string>{fs::canonical(report_).string()});
    EXPECT_EQ(news->runs, 4u);
    using Named = std::tuple<std::size_t, std::optional<std::string>>;
    auto who = [](const PageNews::Run& r) { return Named{r.run, r.computer_name}; };
    std::vector<Named> fresh;
    for (const auto& r : news->new_machines) fresh.push_back(who(r));
    EXPECT_EQ(fresh, (std::vector<Named>{{50, "NEWPC"}}));
    std::vector<std::tuple<std::size_t, std::string, std::optional<std::string>>> changes;
    for (const auto& [r, c] : news->changes) changes.emplace_back(r.run, c.field, c.drive);
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (decltype(changes){{30, "physical_total_kb", std::nullopt},
                                          {40, "drive_gone", "D"},
                                          {60, "os", std::nullopt}}));
    std::vector<std::tuple<std::size_t, std::string>> flags;
    for (const auto& [r, f] : news->flags) flags.emplace_back(r.run, f.kind);
    EXPECT_EQ(flags, (decltype(flags){
                         {30, "memory_decreased"}, {40, "drive_gone"}, {60, "os_changed"}}));
    EXPECT_TRUE(news->unseen.empty());
}

// --digest: what the newest call of --into brought, a line per item in the messages' language,
// and nothing at all once a call brings nothing (stores nothing, or runs without a change).
TEST_P(Store, DigestSaysWhatTheNewestCallBroughtAndNothingWhenNothingChanged) {
    write_file(report_, run_of() + run_of({named("SKLAD")}));
    import(report_);
    append_file(report_, run_of({kLessMemory}) + run_of({named("SKLAD"), kNoDriveD}) +
                             run_of({named("NEWPC")}) + run_of({named("NEWPC"), kNewOs}));
    import(report_);
    auto digest = [&](ReadOutput::Digest form, std::optional<SinceTime> since = std::nullopt) {
        ReadOutput output;
        output.digest = form;
        output.since = since;
        const auto back = read_back(output);
        EXPECT_TRUE(back.read) << back.text;
        return back.text;
    };
    const auto lines = ReadOutput::Digest::Lines;
    EXPECT_EQ(digest(lines),
              "NEWPC: new machine (ООО «Ромашка»)\n"
              "OFFICE-7: Memory: 7.9 GB → 4 GB\n"
              "SKLAD: Drive gone D\n"
              "NEWPC: OS: Windows NT 6.1 (Build 7601) → Windows NT 10.0 (Build 19045)\n"
              "OFFICE-7: Memory decreased: 7.9 GB → 4 GB\n"
              "SKLAD: A drive gone (D): its file system unknown\n"
              "NEWPC: OS changed: Windows NT 6.1 (Build 7601) → Windows NT 10.0 (Build 19045)\n");
    set_messages_language(Language::Russian);
    const std::string russian = digest(lines);
    set_messages_language(Language::English);
    EXPECT_EQ(russian.substr(0, russian.find("SKLAD:")),
              "NEWPC: новый компьютер (ООО «Ромашка»)\n"
              "OFFICE-7: Память: 7,9 ГБ → 4 ГБ\n");
    const std::string tools = digest(ReadOutput::Digest::Jsonl);
    EXPECT_EQ(tools.substr(0, tools.find('\n')),
              R"({"item":"new_machine","run":5,"computer":"OFFICE-7","computer_name":"NEWPC",)"
              R"("organization":"ООО «Ромашка»"})");
    EXPECT_EQ(std::count(tools.begin(), tools.end(), '\n'), 7);
    // From the first call's second on, both calls: the first call's machines are new too.
    const std::string both = digest(lines, SinceTime{2026, 12, 25, 10, 0, 0, 0});
    EXPECT_EQ(both.substr(0, both.find("NEWPC")),
              "OFFICE-7: new machine (ООО «Ромашка»)\nSKLAD: new machine (ООО «Ромашка»)\n");
    EXPECT_EQ(digest(lines, SinceTime{2026, 12, 25, 13, 0, 1, 180}), digest(lines));
    EXPECT_EQ(digest(lines, SinceTime{2026, 12, 26, 0, 0, 0, 0}), "");

    append_file(report_, run_of({kLessMemory}) + run_of({named("NEWPC"), kNewOs}));
    import(report_);  // runs that change nothing
    EXPECT_EQ(digest(lines), "");
    EXPECT_EQ(digest(ReadOutput::Digest::Jsonl), "");
    append_file(report_, run_of({kNewOs, kLessMemory}));
    import(report_);
    import(report_);  // stores nothing: it brought nothing, whatever the call before brought
    EXPECT_EQ(digest(lines), "");
}

TEST_P(Store, NewestImportNamesTheMachinesNotSeenLately) {
    write_file(report_, run_of({named("GONE")}));
    import(report_);
    for (std::size_t i = 1; i <= history::kRules.unseen_imports; ++i) {
        append_file(report_, run_of());
        import(report_);
    }
    const auto news = newest_import(*connect(), [](std::int64_t id) { return std::size_t(id); });
    ASSERT_TRUE(news);
    ASSERT_EQ(news->unseen.size(), 1u);
    EXPECT_EQ(news->unseen[0].first.computer_name, "GONE");
    EXPECT_EQ(news->unseen[0].first.run, 1u);  // its last run
    EXPECT_TRUE(news->flags.empty());
    ReadOutput output;
    output.digest = ReadOutput::Digest::Lines;
    const auto digest = read_back(output);
    EXPECT_EQ(digest.text.substr(0, digest.text.find(':', 6) + 1), "GONE: Not seen lately:");
    EXPECT_EQ(std::count(digest.text.begin(), digest.text.end(), '\n'), 1);
}

TEST_P(Store, ReadingChangesNothing) {
    write_file(report_, run_of() + run_of({kLessMemory}));
    import(report_);
    ReadOutput page;
    page.format = ReadFormat::Html;
    if (GetParam() == Engine::Sqlite) {
        const std::string before = slurp(target_);
        const auto written = fs::last_write_time(target_);
        ASSERT_TRUE(read_back(page).read);
        EXPECT_EQ(slurp(target_), before);
        EXPECT_EQ(fs::last_write_time(target_), written);
    } else {
        // A database where no transaction may write is read all the same.
        const std::string name = target_.substr(target_.rfind('/') + 1);
        connect()->exec("ALTER DATABASE " + name + " SET default_transaction_read_only = on", {});
        const auto read = read_back(page);
        EXPECT_TRUE(read.read) << read.text;
    }
    // And the store takes the next import as if it had not been read.
    append_file(report_, run_of({kNewOs}));
    if (GetParam() == Engine::Postgres) {
        const std::string name = target_.substr(target_.rfind('/') + 1);
        open_postgres("postgresql:///postgres")
            ->exec("ALTER DATABASE " + name + " SET default_transaction_read_only = off", {});
    }
    EXPECT_EQ(import(report_).stored, 1u);
}

// A SourceFile that stops at a given place until let go: an import held inside its transaction.
class HeldFile final : public SourceFile {
  public:
    HeldFile(std::unique_ptr<SourceFile> file, std::uint64_t at) : file_(std::move(file)), at_(at) {}
    const std::string& path() const override { return file_->path(); }
    std::string identity() const override { return file_->identity(); }
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buffer,
                                       std::size_t size) override {
        if (offset >= at_) {
            std::unique_lock lock(m_);
            reached_ = true;
            cv_.notify_all();
            cv_.wait(lock, [&] { return released_; });
        }
        return file_->read_at(offset, buffer, size);
    }
    void wait_reached() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return reached_; });
    }
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }

  private:
    std::unique_ptr<SourceFile> file_;
    std::uint64_t at_;
    std::mutex m_;
    std::condition_variable cv_;
    bool reached_ = false, released_ = false;
};

TEST_P(Store, ReadingSeesOneStateWhileAnImportRuns) {
    const std::string first = run_of();
    write_file(report_, first);
    import(report_);
    std::string more;
    while (more.size() < (std::size_t{1} << 20)) more += run_of({kNewOs});
    append_file(report_, more);
    std::string why;
    auto held = std::make_unique<HeldFile>(open_source(report_.string(), why),
                                           first.size() + (std::size_t{1} << 19));
    HeldFile& file = *held;
    std::optional<SourceSummary> imported;
    std::thread writer([&] {
        auto db = connect();
        imported = import_source(*db, file, next_time());
    });
    file.wait_reached();  // the import's transaction is open, runs of it inserted
    ReadOutput jsonl_output;
    const auto during = read_back(jsonl_output);
    file.release();
    writer.join();
    ASSERT_TRUE(during.read) << during.text;
    EXPECT_EQ(during.text, jsonl(read_inventory_records(first)));
    ASSERT_TRUE(imported);
    EXPECT_GT(imported->stored, 0u);
    EXPECT_EQ(read_back(jsonl_output).text, jsonl(read_inventory_records(first + more)));
}

// A file rewritten in place, to the same size, while it is imported: the import keeps the
// hashes of the bytes it read, so the next import finds the file changed and stores the new
// runs.
TEST_P(Store, AFileRewrittenDuringAnImportIsFoundByTheNext) {
    const std::string before = run_of({named("AAAA")}) + run_of({named("AAAA")});
    const std::string after = run_of({named("BBBB")}) + run_of({named("BBBB")});
    ASSERT_EQ(before.size(), after.size());
    write_file(report_, before);
    std::string why;
    HeldFile file(open_source(report_.string(), why), before.size());  // at the end
    std::optional<SourceSummary> imported;
    std::thread importer([&] {
        auto db = connect();
        prepare_store(*db);
        imported = import_source(*db, file, next_time());
    });
    file.wait_reached();
    {
        std::fstream rewrite(report_, std::ios::in | std::ios::out | std::ios::binary);
        rewrite.write(after.data(), static_cast<std::streamsize>(after.size()));
    }
    file.release();
    importer.join();
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->stored, 2u);
    const SourceSummary next = import(report_);
    EXPECT_EQ(next.stored, 2u);
    EXPECT_EQ(next.reread, "its first bytes changed");
    EXPECT_EQ(raw("SELECT count(*) FROM runs WHERE computer_name = 'BBBB'")[0][0], "2");
}

// A store whose tables or view are not the program's own, or that runs statements of its own,
// is refused before anything is read or written: for importing and for reading.
TEST_P(Store, AStoreNotAsThisProgramMakesItIsRefused) {
    const bool sqlite = GetParam() == Engine::Sqlite;
    const struct {
        const char* name;
        std::vector<std::string> change;
        const char* said;
    } cases[] = {
        {"a view in the place of runs",
         {sqlite ? "DROP TABLE runs" : "DROP TABLE runs CASCADE",
          "CREATE VIEW runs AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
          " SELECT i AS id FROM n"},
         "the store's runs is not as this program makes it"},
        {"a view in the place of run_facts",
         {sqlite ? "DROP TABLE run_facts" : "DROP TABLE run_facts CASCADE",
          "CREATE VIEW run_facts AS SELECT 1 AS run_id, '{}' AS facts"},
         "the store's run_facts is not as this program makes it"},
        {"a trigger",
         sqlite ? std::vector<std::string>{"CREATE TRIGGER t AFTER INSERT ON runs BEGIN"
                                           " DELETE FROM meta; END"}
                : std::vector<std::string>{"CREATE FUNCTION f() RETURNS trigger LANGUAGE plpgsql"
                                           " AS $$BEGIN DELETE FROM meta; RETURN NEW; END$$",
                                           "CREATE TRIGGER t AFTER INSERT ON runs FOR EACH ROW"
                                           " EXECUTE FUNCTION f()"},
         "the store has a trigger this program did not make: t"},
        {sqlite ? "a table of another shape" : "a rewrite rule",
         {sqlite ? "ALTER TABLE sources ADD COLUMN extra TEXT"
                 : "CREATE RULE r AS ON INSERT TO runs DO ALSO DELETE FROM meta"},
         sqlite ? "the store's sources is not as this program makes it"
                : "the store has a rule this program did not make: r"},
        {"a column default",
         {sqlite ? "DROP VIEW latest"
                 : "ALTER TABLE sources ALTER COLUMN device SET DEFAULT"
                   " pg_sleep(0)::text"},
         sqlite ? "the store's latest is not as this program makes it"
                : "the store has a default this program did not make: sources"},
    };
    for (const auto& c : cases) {
        SetUp();
        write_file(report_, run_of());
        import(report_);
        for (const auto& sql : c.change) raw(sql);
        try {
            prepare_store(*connect());
            ADD_FAILURE() << c.name << ": taken for a store";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos)
                << c.name << ": " << e.what();
        }
        const auto read = read_back(ReadOutput{});
        EXPECT_FALSE(read.read) << c.name;
        EXPECT_NE(read.text.find(c.said), std::string::npos) << c.name << ": " << read.text;
        EXPECT_EQ(raw("SELECT count(*) FROM meta")[0][0], "1") << c.name << ": its SQL ran";
    }
}

TEST_P(Store, WhatIsNoStoreIsRefusedWithNothingWritten) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a database of another program", [&] { raw("CREATE TABLE notes (body TEXT)"); },
         "not a store"},
        {"a store of a newer version",
         [&] {
             write_file(report_, run_of());
             import(report_);
             raw("UPDATE meta SET value = '99' WHERE key = 'schema_version'");
         },
         "version 99"},
        {"nothing there",
         [&] {
             if (GetParam() == Engine::Sqlite)
                 target_ = (dir_.path / "missing.db").string();
             else
                 target_ = "postgresql:///no_such_database_" + std::to_string(::getpid());
         },
         GetParam() == Engine::Sqlite ? "No such file" : "does not exist"},
    };
    for (const auto& c : cases) {
        SetUp();
        c.make();
        const auto read = read_back(ReadOutput{});
        EXPECT_FALSE(read.read) << c.name;
        EXPECT_NE(read.text.find(c.said), std::string::npos) << c.name << ": " << read.text;
        if (GetParam() == Engine::Sqlite) {
            EXPECT_FALSE(fs::exists(dir_.path / "missing.db")) << "reading made a store";
        }
    }
}

// A URI the client library cannot read is said in the program's words, none of the library's
// (which quote the URI, password and all); a message of the library or the server never shows
// the password, as typed or as decoded.
TEST(PostgresStore, NoMessageShowsThePassword) {
    const char* host = std::getenv("PGHOST");
    if (!host) GTEST_FAIL() << "no PostgreSQL server (with_postgres.sh)";
    const std::string at = std::string("host=") + host;
    struct Case {
        const char* name;
        std::string uri;
        const char* said;
    } cases[] = {
        {"an IPv6 address without its bracket", "postgresql://inv:S3cret@[::1/inv", "\"]\""},
        {"a broken percent-encoding", "postgresql://inv:WRONG%S3cret@localhost/inv",
         "two hexadecimal digits"},
        {"a parameter the library does not know", "postgresql://inv:S3cret@/inv?S3cret=1&" + at,
         "parameter after \"?\""},
        {"a parameter without a value", "postgresql:///inv?password&S3cret", "parameter"},
        {"the password as the database's name", "postgresql://kadmar:S3cret@/S3cret?" + at,
         "password authentication failed"},
        {"the password as the user's name", "postgresql://S3cret:S3cret@/inv?" + at,
         "for user \"…\""},
        {"the password percent-encoded", "postgresql://S%33cret:S%33cret@/inv?" + at,
         "for user \"…\""},
        {"the password as a parameter", "postgresql:///inv?user=S3cret&password=S3cret&" + at,
         "for user \"…\""},
        {"an invalid value beside the password",
         "postgresql:///inv?password=S3cret&sslmode=S3cret&" + at, "sslmode"},
    };
    for (const auto& c : cases) {
        try {
            open_postgres(c.uri);
            ADD_FAILURE() << c.name << ": connected";
        } catch (const StoreError& e) {
            const std::string said = e.what();
            EXPECT_EQ(said.find("S3cret"), std::string::npos) << c.name << ": " << said;
            EXPECT_EQ(said.find("S%33cret"), std::string::npos) << c.name << ": " << said;
            EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << c.name << ": " << said;
        }
    }
}

// An import waits for another import's hold on a server's store as long as it was told, then
// gives up with a line of its own.
TEST(PostgresStore, TheWaitForAnotherImportIsBounded) {
    if (!std::getenv("PGHOST")) GTEST_FAIL() << "no PostgreSQL server (with_postgres.sh)";
    auto holder = open_postgres("postgresql:///postgres");
    holder->begin_writing();
    auto waiter = open_postgres("postgresql:///postgres", std::chrono::milliseconds(300));
    try {
        waiter->begin_writing();
        ADD_FAILURE() << "the store was taken while another import held it";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("--lock-wait"), std::string::npos) << e.what();
    }
    waiter->rollback();
    holder->rollback();
    // Once let go, the store is taken, and later waits are as long as they were.
    waiter->begin_writing();
    waiter->query("SELECT pg_sleep(0.5)", {});  // past the bound: only the lock had it
    waiter->commit();
}

// A NUL byte is kept as U+FFFD by both engines: two names that differ only after it stay two
// machines, and the store reads back as the file does.
TEST_P(Store, ANulByteIsKeptAsTheFileGivesIt) {
    write_file(report_,
               run_of({named(std::string("PC\0A", 4))}) + run_of({named(std::string("PC\0B", 4))}));
    import(report_);
    EXPECT_EQ(raw("SELECT count(DISTINCT machine) FROM runs")[0][0], "2");
    const auto stored = read_back(ReadOutput{});
    ASSERT_TRUE(stored.read) << stored.text;
    EXPECT_EQ(without_news(stored.text), read_files({report_.string()}, ReadOutput{}));
    EXPECT_NE(stored.text.find("PC\uFFFDB"), std::string::npos) << stored.text;
}

// A store that fails to be read before its first record is whole writes nothing, not even the
// CSV header; one that fails later has written the records before it, and says why.
TEST_P(Store, AReadThatFailsWritesNothingBeforeItsFirstRecord) {
    std::string bytes;
    for (std::size_t i = 0; i <= schema::kStoredRunsPage; ++i) bytes += run_of();
    write_file(report_, bytes);
    import(report_);
    ReadOutput csv;
    csv.format = ReadFormat::Csv;
    const struct {
        std::size_t bad_run;
        std::size_t records_before;
    } cases[] = {{1, 0}, {schema::kStoredRunsPage + 1, schema::kStoredRunsPage}};
    for (const auto& c : cases) {
        raw("UPDATE runs SET day_names = '[\"Пн\"]'");
        // JSON (as jsonb must be), but no list of texts.
        raw("UPDATE runs SET day_names = '{\"not\": \"a list\"}' WHERE run_no = " +
            std::to_string(c.bad_run));
        std::string out;
        const auto read = read_store_at(target_, csv, [&](std::string_view b) {
            out += b;
            return true;
        });
        const auto* why = std::get_if<Text>(&read);
        ASSERT_TRUE(why) << "run " << c.bad_run << " read";
        EXPECT_NE(to_utf8(*why).find("not a JSON array"), std::string::npos) << to_utf8(*why);
        const auto lines = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
        EXPECT_EQ(lines, c.records_before == 0 ? 0 : c.records_before + 1) << "run " << c.bad_run;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) {
                             return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace kadmar
