// Every form of a record follows its field table: this program is the inventory built with one
// fact more (KADMAR_SCRATCH_FIELD: "scratch", a copy of the available physical memory), and the
// JSON, both CSV forms, the workbook and the stores of both engines hold it with no other change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/cp1251.h"
#include "base/text.h"
#include "inventory/reader.h"
#include "read/read_files.h"
#include "read/read_store_linux.h"
#include "store/engines_linux.h"
#include "store/into_linux.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"
#include "view/format.h"
#include "view/workbook.h"

#ifndef KADMAR_SCRATCH_FIELD
#error "built with the scratch field only"
#endif

namespace kadmar {
namespace {

namespace fs = std::filesystem;

// The golden report is kept as UTF-8, while the reader is given Windows-1251 bytes, so the text is
// converted on the way. Every test here starts from these bytes, which hold one run.
std::string golden_bytes() {
    std::ifstream in(std::string(KADMAR_TEST_DATA) + "/report.golden", std::ios::binary);
    return cp1251_bytes(from_utf8(std::string(std::istreambuf_iterator<char>(in), {})));
}

// The golden run's available physical memory: the scratch fact's value.
const std::string kScratch = "5242880";

// The length is compared first: for a shorter s the subtraction would wrap round and compare would
// throw.
bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Stands in for a workbook file and keeps what WorkbookBuilder writes. The number that add_sheet
// gives back is the index into both vectors, so each sheet must add one entry to columns and one
// to rows.
struct Sheets : SheetWriter {
    std::vector<std::vector<std::string>> columns;
    std::vector<std::vector<std::vector<SpreadsheetCell>>> rows;
    std::size_t add_sheet(const SheetLayout& layout) override {
        columns.emplace_back();
        for (const auto& c : layout.columns) columns.back().push_back(c.header);
        rows.emplace_back();
        return columns.size() - 1;
    }
    void add_row(std::size_t sheet, const std::vector<SpreadsheetCell>& cells) override {
        rows[sheet].push_back(cells);
    }
    void set_widths(std::size_t, const std::vector<double>&) override {}
};

TEST(ScratchField, EveryOutputHoldsIt) {
    const auto records = read_inventory_records(golden_bytes());
    ASSERT_EQ(records.size(), 1u);
    const InventoryRecord& r = records[0];

    std::string json;
    format_record(json, r, ReadFormat::Jsonl);
    // The closing brace and "hosts" are part of the search, so the fact must be the last one of
    // its object and a number without quotes.
    EXPECT_NE(json.find(",\"scratch\":" + kScratch + "},\"hosts\":"), std::string::npos)
        << "the last of the system's facts: " << json;

    // Both forms end in the new column, with a comma between fields, or a semicolon in the Excel
    // form. The header's end names the column before it too, which pins the order.
    struct Case {
        bool excel;
        std::string header_end, row_end;
    } cases[] = {{false, ",stamped_at,scratch\r\n", "," + kScratch + "\r\n"},
                 {true, ";stamped_at;scratch\r\n", ";" + kScratch + "\r\n"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(ends_with(format_header(ReadFormat::Csv, false, c.excel), c.header_end))
            << c.excel;
        std::string row;
        format_record(row, r, ReadFormat::Csv, std::nullopt, c.excel);
        EXPECT_TRUE(ends_with(row, c.row_end)) << row;
        // The drives' rows name their run as before: the fact is not one of those names.
        EXPECT_EQ(format_header(ReadFormat::DrivesCsv, false, c.excel).find("scratch"),
                  std::string::npos);
    }

    Sheets sheets;
    WorkbookBuilder book(sheets, false);
    book.add(r);
    // The sheets are looked at after finish, when the builder has nothing more to write.
    book.finish();
    ASSERT_EQ(sheets.columns.size(), 3u);
    // The last of the record's columns, before those the sheet adds.
    const auto& headers = sheets.columns[0];
    const auto at = static_cast<std::size_t>(std::find(headers.begin(), headers.end(), "scratch") -
                                             headers.begin());
    // find gives the end when the header is missing, and at is then the size; stopping here keeps
    // the lookups below inside the row.
    ASSERT_LT(at, headers.size());
    EXPECT_EQ(headers.at(at - 1), "Дата отчета");
    ASSERT_EQ(sheets.rows[0].size(), 1u);
    // The header's index is used for the cell, which proves that heading and value share a column,
    // and that the value is a number and not text.
    EXPECT_EQ(sheets.rows[0][0].at(at), (SpreadsheetCell{CellKind::Number, kScratch}));
}

// Runs the same test against both engines, each time with a new store of its own, so the counts
// and rows expected below start from nothing.
class ScratchStore : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        // The process id keeps apart the databases of test programs that run at the same time, and
        // the counter those made within one program.
        static std::atomic<int> made{0};
        if (GetParam() == Engine::Sqlite) {
            target_ = (dir_.path / "store.db").string();
            return;
        }
        // A fatal failure in SetUp keeps the test's body from running, so a missing server shows
        // as a failure and is not skipped unseen.
        if (!std::getenv("PGHOST")) GTEST_FAIL() << "no PostgreSQL server (with_postgres.sh)";
        const std::string name = "s_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        // Sent through the postgres database, as the new one can't be connected to yet. A database
        // name can't be a bound parameter, so it is joined into the text; it holds small letters,
        // digits and underscores and needs no quotes.
        open_postgres("postgresql:///postgres")->query("CREATE DATABASE " + name, {});
        target_ = "postgresql:///" + name;
    }
    std::unique_ptr<Database> connect() {
        // Whatever SQLite's side reports through this callback fails the test.
        if (GetParam() == Engine::Sqlite)
            return open_sqlite(target_, [](const std::string& w) { ADD_FAILURE() << w; });
        return open_postgres(target_);
    }
    test::TempDir dir_{"kadmar-scratch"};
    std::string target_;
};

TEST_P(ScratchStore, HoldsItInItsColumnAndGivesItBack) {
    const fs::path report = dir_.path / "Informations.txt";
    const std::string bytes = golden_bytes() + golden_bytes();
    // The unnamed stream is closed at the end of this statement, so the whole report is on disk
    // before open_source reads it.
    std::ofstream(report, std::ios::binary) << bytes;
    {
        // Lives to the end of this block, so the connection is gone when read_store_at opens the
        // store anew by its name.
        auto db = connect();
        prepare_store(*db);
        std::string why;
        auto source = open_source(report.string(), why);
        ASSERT_TRUE(source) << why;
        // The report holds the same run twice, and both count as stored: equal runs in one import
        // are not merged.
        EXPECT_EQ(import_source(*db, *source, "2026-12-25T10:00:00Z").stored, 2u);
        EXPECT_EQ(db->query("SELECT scratch FROM runs ORDER BY id", {}),
                  (std::vector<SqlRow>{{kScratch}, {kScratch}}));
    }

    std::string from_file, from_store;
    std::size_t at = 0;
    read_inventory(
        [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
            // Hands out at most what the reader's buffer holds and then 0 when the bytes are used
            // up, which ends the reading.
            const std::size_t n = std::min(size, bytes.size() - at);
            std::copy_n(bytes.data() + at, n, buffer);
            at += n;
            return n;
        },
        [&](std::string_view b) {
            from_file += b;
            return true;
        },
        ReadFormat::Jsonl);
    const auto read = read_store_at(target_, ReadOutput{}, [&](std::string_view b) {
        from_store += b;
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<ReadSummary>(read));
    // The store must give back the very bytes that a direct reading of the report gives. The next
    // check is still needed: two outputs that both lacked the fact would be equal too.
    EXPECT_EQ(from_store, from_file);
    EXPECT_NE(from_store.find("\"scratch\":" + kScratch), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, ScratchStore, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) {
                             // Names the two runs after their engine, so that one can be picked
                             // with a test filter; without this they would be numbered 0 and 1.
                             return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace kadmar
