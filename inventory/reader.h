#pragma once
// Reading Informations.txt back: every run the programs appended becomes one record. The file
// is Windows-1251, CR LF or LF; runs written on a Windows of another code page carry "?" for
// every Cyrillic letter, and their labels are still recognised by their shape. A copy saved in
// UTF-8 by an editor, and appended to by the programs since, is read too: each line in the
// encoding its bytes show.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadmar {

// Texts are UTF-8. A fact whose line is missing, or whose line shows that it was not read, is
// absent.
struct InventoryDrive {
    std::optional<std::string> drive;  // letter or mount point
    std::optional<std::int64_t> type;
    std::optional<std::string> fs;
    std::optional<std::uint64_t> free_kb;
    std::string name;  // share name of a network drive, else the volume label
    std::optional<std::int64_t> serial;
    bool operator==(const InventoryDrive&) const = default;
};

struct InventoryScreen {
    std::uint64_t width = 0, height = 0;
    bool operator==(const InventoryScreen&) const = default;
};

struct InventoryRecord {
    std::size_t run = 0;   // 1 for the first record of the input
    std::size_t line = 0;  // the line it starts at, from 1

    struct Organization {
        std::optional<std::string> name, inn, kpp, tel, address;
        bool operator==(const Organization&) const = default;
    } organization;
    // The run's local time with its UTC offset, ISO 8601, from a stamped run's own line.
    std::optional<std::string> stamped_at;

    std::vector<InventoryDrive> drives;

    struct System {
        std::optional<std::string> computer;  // the line of the environment's computer name
        std::optional<std::string> date_separator, time_separator, decimal_separator;
        std::optional<std::string> computer_name;  // the platform's, "(Not Known)" as written
        std::optional<std::string> windows_dir, language, country, currency, long_date;
        std::array<std::optional<std::string>, 7> day_names, short_day_names;  // Monday first
        std::optional<InventoryScreen> screen;
        std::optional<std::string> os, processor;
        std::optional<std::uint64_t> physical_total_kb, physical_available_kb;
        std::optional<std::uint64_t> virtual_total_kb, virtual_available_kb;
        std::optional<std::string> local_ip;
        bool operator==(const System&) const = default;
    } system;

    std::optional<std::vector<std::string>> hosts;  // absent: the run had no scan section
    std::optional<std::vector<std::string>> fonts;  // absent: the run had no font section

    // True only when the run ends with its closing rule and nothing in it was unexpected.
    bool complete = false;
    std::vector<std::string> problems;  // each names its line
    // The run's facts beyond the report as one JSON object (--facts); absent: none given.
    std::optional<std::string> facts;
    // Beside the record, not among its fields: the facts line's own time (the run's clock, ISO
    // 8601), and the store's time of the import that stored the run (UTC), when read from one.
    std::optional<std::string> facts_time, imported_at;

    bool operator==(const InventoryRecord&) const = default;
};

// A record has at most this many problems, the last of them saying how many more there were.
inline constexpr std::size_t kMaxProblems = 100;
// A longer line is cut here (the rest up to its line end is passed over) and reported.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;
// A record holds at most this many of each list, more than any machine has (the drive letters
// and mount points, the hosts of the widest scan, a printer's faces), and at most
// kMaxListBytes of their texts together; what comes past either is left out with a problem,
// so one run of any file takes bounded memory.
inline constexpr std::size_t kMaxDrives = 4096, kMaxHosts = 65534, kMaxFonts = 32767;
inline constexpr std::size_t kMaxListBytes = std::size_t{16} << 20;

// Where a record's run stands in the input: bytes [begin, end), its line terminators included,
// and a hash of those bytes (inventory/digest.h), the same for the same bytes in any file.
struct InventorySpan {
    std::uint64_t begin = 0, end = 0;
    std::uint64_t hash = 0;
};

// Takes the file's bytes in chunks of any size and hands each record over as soon as its last
// line is read; it holds one run at a time.
class InventoryReader {
  public:
    using Sink = std::function<void(const InventoryRecord&)>;
    using SpanSink = std::function<void(const InventoryRecord&, const InventorySpan&)>;
    explicit InventoryReader(Sink sink);
    explicit InventoryReader(SpanSink sink);

    // Reading resumes inside a file: the first byte fed is at `offset`, on line `line` (from 1),
    // after `runs` records. Before the first feed only.
    void resume_at(std::uint64_t offset, std::size_t line, std::size_t runs);
    // The end of the last record handed over: where a later reading resumes.
    std::uint64_t handed_over_end() const { return handed_end_; }
    std::size_t handed_over_line() const { return handed_line_; }
    ~InventoryReader();
    InventoryReader(const InventoryReader&) = delete;
    InventoryReader& operator=(const InventoryReader&) = delete;

    void feed(std::string_view bytes);
    // The end of the input: a run still open is handed over as cut short.
    void finish();

    std::size_t records() const { return records_; }
    std::size_t incomplete() const { return incomplete_; }
    // Lines with letters beyond ASCII, by the encoding they were read in. A line is UTF-8 when
    // its bytes are; else it is Windows-1251, as the programs write it.
    std::size_t utf8_lines() const { return utf8_lines_; }
    std::size_t cp1251_lines() const { return cp1251_lines_; }

  private:
    struct Run;
    void line(std::string_view bytes, bool ended, bool cut, std::uint64_t end);
    void start(bool headed);
    void hand_over();
    void take(std::string_view piece);

    SpanSink sink_;
    bool spans_ = false;          // the sink wants spans, so lines are hashed
    std::uint64_t offset_ = 0;    // bytes fed so far
    std::uint64_t line_end_ = 0;  // the end of the last whole line
    std::uint64_t handed_end_ = 0;
    std::size_t handed_line_ = 1;
    std::string pending_;  // the start of a line whose end has not come yet
    bool cut_ = false;     // the pending line was longer than kMaxLineBytes
    std::size_t line_no_ = 0;
    std::size_t records_ = 0, incomplete_ = 0;
    std::size_t utf8_lines_ = 0, cp1251_lines_ = 0;
    std::unique_ptr<Run> run_;  // the run being read, or none
    // A drive line's drive, kept here so that the other lines need not clear one of their own.
    std::optional<InventoryDrive> drive_;
};

// Whether a file's first bytes are UTF-16 (as Notepad saves "Unicode"), which no program writes
// and whose every other byte would read as a NUL: a byte-order mark, or text whose bytes of one
// parity are nearly all zero.
bool utf16_text(std::string_view first_bytes);
inline constexpr std::size_t kUtf16Probe = 512;  // the first bytes that utf16_text needs
// What such a file is told with (msgid).
inline constexpr const char16_t* kUtf16Note =
    u"a UTF-16 file (as Notepad saves \"Unicode\"), not read: save it as ANSI (Windows-1251) or "
    u"UTF-8";

// All records of a whole input at once; for tests and small files.
std::vector<InventoryRecord> read_inventory_records(std::string_view bytes);

}  // namespace kadmar
