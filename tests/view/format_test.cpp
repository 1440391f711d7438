// The records as the --read command writes them: JSON Lines, CSV, and the exit status.
#include "view/format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/cp1251.h"
#include "read/read_files.h"
#include "tests/support/fakes.h"

namespace kadmar {
namespace {

// A run whose texts need every kind of quoting.
InventoryRecord awkward_run() {
    InventoryRecord r;
    r.run = 3;
    r.line = 120;
    // An empty text and an absent one must stay apart in JSON: the empty third value comes out as
    // "" and the std::nullopt after it as null, while in CSV both are just empty cells. The last
    // text holds a backslash, a tab and a control byte, which JSON has to escape but CSV passes
    // through without quotes.
    r.organization = {"ООО \"Рога, копыта\"", "7701", "", std::nullopt, "a\\b\tc\x01"};
    // The second drive has an empty name and nothing else, so the JSON must show one "" among
    // nulls, and drives-csv must still give that drive a row of its own.
    r.drives = {{"C", 2, "NTFS", 1024, "SYS, main", -5},
                {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", std::nullopt}};
    // A line break inside a value: JSON escapes it, so the record stays on one line, while CSV
    // keeps the raw bytes and has to quote the cell.
    r.system.computer = "PC\r\n2";
    r.system.date_separator = ".";
    // One day is set out of seven. The JSON array keeps its full length with null in the six other
    // places, so a day's position still tells which day it is.
    r.system.day_names[0] = "понедельник";
    r.system.screen = InventoryScreen{800, 600};
    // A known zero is a value: it must be written as 0, not as null or an empty cell.
    r.system.physical_total_kb = 0;
    // An empty list differs from an absent one. Hosts come out as [] in JSON and as a count of 0
    // in CSV, while fonts, left unset here, come out as null.
    r.hosts = std::vector<std::string>{};
    r.complete = false;
    r.problems = {"line 9: x"};
    r.stamped_at = "2026-12-25T10:17:03+03:00";
    return r;
}

TEST(InventoryFormat, JsonLineHoldsEveryFieldWithNullForWhatIsAbsent) {
    std::string out;
    format_record(out, awkward_run(), ReadFormat::Jsonl);
    EXPECT_EQ(out,
              "{\"run\":3,\"line\":120,"
              "\"organization\":{\"name\":\"ООО \\\"Рога, копыта\\\"\",\"inn\":\"7701\","
              "\"kpp\":\"\",\"tel\":null,\"address\":\"a\\\\b\\tc\\u0001\"},"
              "\"stamped_at\":\"2026-12-25T10:17:03+03:00\","
              "\"drives\":[{\"drive\":\"C\",\"type\":2,\"fs\":\"NTFS\",\"free_kb\":1024,"
              "\"name\":\"SYS, main\",\"serial\":-5},"
              "{\"drive\":null,\"type\":null,\"fs\":null,\"free_kb\":null,\"name\":\"\","
              "\"serial\":null}],"
              "\"system\":{\"computer\":\"PC\\r\\n2\","
              "\"separators\":{\"date\":\".\",\"time\":null,\"decimal\":null},"
              "\"computer_name\":null,\"windows_dir\":null,\"language\":null,\"country\":null,"
              "\"currency\":null,\"long_date\":null,"
              "\"day_names\":[\"понедельник\",null,null,null,null,null,null],"
              "\"short_day_names\":[null,null,null,null,null,null,null],"
              "\"screen\":{\"width\":800,\"height\":600},\"os\":null,\"processor\":null,"
              "\"memory_kb\":{\"physical_total\":0,\"physical_available\":null,"
              "\"virtual_total\":null,\"virtual_available\":null},\"local_ip\":null},"
              "\"hosts\":[],\"fonts\":null,\"complete\":false,\"problems\":[\"line 9: x\"]}\n");
}

// One byte of a JSON string as the format writes it.
std::string json_escaped(unsigned char b) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (b) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
    }
    if (b < 0x20) return std::string("\\u00") + hex[b >> 4] + hex[b & 15];
    return std::string(1, static_cast<char>(b));
}

TEST(InventoryFormat, JsonStringsEscapeEveryByteWhereverItStands) {
    // Texts are looked at eight bytes at a time: each byte at each place of a word, and in the
    // tail after the last whole word, is escaped or kept as the format says.
    for (int b = 0; b < 256; ++b) {
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would never end.
        const auto byte = static_cast<unsigned char>(b);
        // Head, byte and tail always add up to 18 bytes, which is two whole words and two bytes
        // over. Places 0 to 15 therefore cover both words, and 16 and 17 the tail.
        for (std::size_t before = 0; before <= 17; ++before) {
            const std::string head(before, 'a'), tail(17 - before, 'z');
            // Starting from a non-empty string checks that the function appends and leaves what is
            // already there.
            std::string out = "[";
            append_json_string(out, head + static_cast<char>(byte) + tail);
            ASSERT_EQ(out, "[\"" + head + json_escaped(byte) + tail + "\"")
                << "byte " << b << " after " << before;
        }
    }
    // A text far longer than the writer's own block, escapes on both sides of its bounds.
    std::string text, expected;
    for (std::size_t i = 0; i < 40000; ++i) {
        // Every 1021st byte is a special one, taken from 0 to 34: all the control bytes, the
        // space, "!" and the quote. 1021 % 35 is 6, so the values go 0, 6, 12 and on; as 6 and 35
        // share no factor, the 40 such places below 40000 reach all 35 values, the quote at i =
        // 29609. The bytes between are plain letters.
        const auto byte = static_cast<unsigned char>(i % 1021 == 0 ? i % 0x23 : 'a' + i % 26);
        text.push_back(static_cast<char>(byte));
        expected += json_escaped(byte);
    }
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, "\"" + expected + "\"");
    // And inside a record, past the block: the rest of the line as with short texts.
    InventoryRecord r = awkward_run();
    std::string short_line, long_line;
    format_record(short_line, r, ReadFormat::Jsonl);
    r.organization.name = text;
    // The list at the end of the record grows too, so the writer passes its block again after the
    // long name.
    r.problems.assign(300, "line 9: x");
    format_record(long_line, r, ReadFormat::Jsonl);
    // The search text includes the value, because "name" is also a key of each drive.
    const std::string name = "\"name\":\"ООО \\\"Рога, копыта\\\"\"";
    const std::string problem = "\"line 9: x\"";
    std::string problems = problem;
    for (int i = 1; i < 300; ++i) problems += "," + problem;
    std::string rebuilt = short_line;
    // The expected long line is the short one with two pieces swapped. Should either piece be
    // missing, find returns npos and replace throws, so the test cannot go on to compare an
    // unpatched line.
    rebuilt.replace(rebuilt.find(problem), problem.size(), problems);
    rebuilt.replace(rebuilt.find(name), name.size(), "\"name\":\"" + expected + "\"");
    EXPECT_EQ(long_line, rebuilt);
}

TEST(InventoryFormat, CsvRowsQuoteAsRfc4180Says) {
    // Cells are quoted for a comma, a quote or a line break, and inner quotes are doubled. Csv
    // gives one row for the record, with drives and hosts as counts (2 and 0), while DrivesCsv
    // repeats the run and machine cells in a row for each drive.
    struct Case {
        ReadFormat format;
        std::string rows;
    } cases[] = {
        {ReadFormat::Csv,
         "3,\"ООО \"\"Рога, копыта\"\"\",7701,,,a\\b\tc\x01,\"PC\r\n2\",,,,0,,,,,2,0,false,"
         "2026-12-25T10:17:03+03:00\r\n"},
        {ReadFormat::DrivesCsv,
         "3,\"ООО \"\"Рога, копыта\"\"\",\"PC\r\n2\",,C,2,NTFS,1024,\"SYS, main\",-5\r\n"
         "3,\"ООО \"\"Рога, копыта\"\"\",\"PC\r\n2\",,,,,,,\r\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        format_record(out, awkward_run(), c.format);
        EXPECT_EQ(out, c.rows);
    }
    // One column name for every cell of a row.
    auto columns = [](const std::string& row) { return std::count(row.begin(), row.end(), ','); };
    InventoryRecord plain;
    // One blank drive gives drives-csv a single row to measure. Counting commas works because no
    // cell of this record holds one.
    plain.drives.resize(1);
    for (const auto format : {ReadFormat::Csv, ReadFormat::DrivesCsv}) {
        std::string row;
        format_record(row, plain, format);
        EXPECT_EQ(columns(format_header(format)), columns(row));
    }
    EXPECT_EQ(format_header(ReadFormat::Jsonl), "");
}

TEST(InventoryFormat, FormatNames) {
    EXPECT_EQ(read_format(u"jsonl"), ReadFormat::Jsonl);
    EXPECT_EQ(read_format(u"csv"), ReadFormat::Csv);
    EXPECT_EQ(read_format(u"drives-csv"), ReadFormat::DrivesCsv);
    // Names match exactly: upper case, an underscore for the hyphen and the empty name are all
    // refused.
    for (const char16_t* bad : {u"", u"json", u"CSV", u"drives_csv"})
        EXPECT_EQ(read_format(bad), std::nullopt) << to_utf8(bad);
}

// One whole run, as a report file holds it.
const std::string kRun =
    cp1251_bytes(from_utf8(test::read_file(std::string(KADMAR_TEST_DATA) + "/report.golden")));

// read_inventory over an input given as chunks; a chunk of nullopt fails the read.
struct Io {
    std::vector<std::optional<std::string>> chunks;
    std::size_t next = 0;
    std::string written;
    // Counts calls that succeed, not bytes. The default is far more than these inputs need.
    int writes_left = 1000;
    ReadSummary run(ReadFormat format = ReadFormat::Csv) {
        return read_inventory(
            [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
                // Zero bytes means the end of the input, and further calls keep saying so. An
                // empty string as a chunk would read as the end too, so chunks must hold
                // something.
                if (next == chunks.size()) return 0;
                const auto& c = chunks[next++];
                if (!c) return std::nullopt;
                // A chunk is handed over whole in one call, so each must fit the buffer the reader
                // offers.
                EXPECT_LE(c->size(), size);
                std::copy(c->begin(), c->end(), buffer);
                return c->size();
            },
            [&](std::string_view bytes) {
                // With writes_left at 2, two calls pass and the third is refused. Refused bytes
                // are not added to written.
                if (writes_left-- <= 0) return false;
                written += bytes;
                return true;
            },
            format);
    }
};

TEST(InventoryFormat, ExitStatusTellsWhetherEveryRunWasComplete) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> chunks;
        int writes = 1000;
        int status;
        std::size_t records, rows;  // rows: lines written, the header included
    } cases[] = {
        {"no input", {}, 1000, 0, 0, 1},
        {"complete runs", {kRun, kRun}, 1000, 0, 2, 3},
        {"a run cut short", {kRun, kRun.substr(0, 90)}, 1000, 1, 2, 3},
        {"reading fails: the open run is still written",
         {kRun.substr(0, 90), std::nullopt},
         1000,
         2,
         1,
         2},
        {"writing fails: reading stops", {kRun, kRun, kRun}, 2, 2, 2, 2},
        {"no header can be written", {kRun}, 0, 2, 0, 0},
    };
    // Status 0 means every run was complete, 1 that one was not, and 2 that reading or writing
    // failed, which outranks a cut run. With two writes allowed, the header takes the first and
    // run 1 the second; run 2 is refused but still counted, hence 2 records and 2 rows.
    for (const auto& c : cases) {
        Io io;
        io.chunks = c.chunks;
        io.writes_left = c.writes;
        const ReadSummary s = io.run();
        EXPECT_EQ(read_exit_status(s), c.status) << c.name;
        EXPECT_EQ(s.records, c.records) << c.name;
        // Line ends equal rows here because no cell of kRun has a break inside it; a computer name
        // like the one in awkward_run would add one.
        EXPECT_EQ(static_cast<std::size_t>(std::count(io.written.begin(), io.written.end(), '\n')),
                  c.rows)
            << c.name;
    }
}

TEST(InventoryFormat, EachRecordIsWrittenAsSoonAsItsRunEnds) {
    // The first run is out before the second is read; nothing waits for the end of the input.
    std::string at_second_chunk;
    // Io serves just as storage here; its run() is not used, because the read callback must look
    // at the output between two chunks.
    Io io;
    io.chunks = {kRun, kRun};
    ReadSummary s = read_inventory(
        [&](char* buffer, std::size_t) -> std::optional<std::size_t> {
            // next is 1 when the first chunk has been handed out and the second is being asked
            // for, so this copy shows what was written by then.
            if (io.next == 1) at_second_chunk = io.written;
            if (io.next == io.chunks.size()) return 0;
            const auto& c = *io.chunks[io.next++];
            std::copy(c.begin(), c.end(), buffer);
            return c.size();
        },
        [&](std::string_view bytes) {
            io.written += bytes;
            return true;
        },
        ReadFormat::Jsonl);
    EXPECT_EQ(s.records, 2u);
    // JSON Lines has no header, so one line end is exactly one record.
    EXPECT_EQ(std::count(at_second_chunk.begin(), at_second_chunk.end(), '\n'), 1);
    EXPECT_TRUE(at_second_chunk.starts_with("{\"run\":1,"));
}

}  // namespace
}  // namespace kadmar

namespace kadmar {
namespace {

// --excel: what Excel on a Russian Windows reads right: UTF-8 it recognises by the byte-order
// mark, columns split on ";", and no text that a spreadsheet would run as a formula.
TEST(InventoryFormat, ExcelCsvHasAMarkSemicolonsAndNoFormula) {
    InventoryRecord r;
    r.run = 7;
    // Texts starting with "=", "@" or "+" get an apostrophe in front. The name also needs quoting,
    // and the apostrophe then goes inside the quotes. The address is quoted merely for its
    // semicolon.
    r.organization = {"=HYPERLINK(\"http://x\";\"y\")", "0274051582", "@SUM(1)", "+7 (347) 1",
                      "Уфа; ул. Ленина"};
    // The label starts with a minus and gets the apostrophe, while the serial -5 is a number and
    // stays bare.
    r.drives = {{"C", 2, "NTFS", 1024, "-label", -5}};
    r.system.physical_total_kb = 8388608;
    r.complete = true;
    struct Case {
        ReadFormat format;
        std::optional<std::size_t> runs_seen;
        std::string bytes;
    } cases[] = {
        {ReadFormat::Csv, std::nullopt,
         "\xEF\xBB\xBFrun;organization;inn;kpp;tel;address;computer;computer_name;os;processor;"
         "physical_total_kb;physical_available_kb;virtual_total_kb;virtual_available_kb;local_ip;"
         "drives;hosts;complete;stamped_at\r\n"
         "7;\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";0274051582;'@SUM(1);'+7 (347) 1;"
         "\"Уфа; ул. Ленина\";;;;;8388608;;;;;1;;true;\r\n"},
        {ReadFormat::DrivesCsv, 3,
         "\xEF\xBB\xBFrun;organization;computer;computer_name;drive;type;fs;free_kb;name;serial;"
         "runs_seen\r\n"
         "7;\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";;;C;2;NTFS;1024;'-label;-5;3\r\n"},
    };
    for (const auto& c : cases) {
        // The byte-order mark comes with the header, so it stands once, before the first row.
        // Header and record must be given matching settings, or the runs_seen column would be in
        // one and not in the other.
        std::string out = format_header(c.format, c.runs_seen.has_value(), true);
        format_record(out, r, c.format, c.runs_seen, true);
        EXPECT_EQ(out, c.bytes);
    }
    // The plain CSV keeps every value exactly.
    std::string plain;
    format_record(plain, r, ReadFormat::DrivesCsv);
    EXPECT_EQ(plain, "7,\"=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\",,,C,2,NTFS,1024,-label,-5\r\n");
}

}  // namespace
}  // namespace kadmar
