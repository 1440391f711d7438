/*
 * Turns inventory records into JSON Lines or CSV text, and runs the loop that reads inputs and
 * passes their records on. read_inventory feeds each input's bytes to an InventoryReader, whose
 * callback hands the records to a RecordOutput. format_header and format_record make the text
 * itself, JSON through JsonWriter and JsonObject, CSV through csv_row. The two JSON classes finish
 * their work in their destructors, so the scopes they are declared in decide where braces close
 * and when the text reaches the string. CSV column names and cells are separate lists that must
 * keep the same order.
 */
#include "inventory/format.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "inventory/output.h"
#include "inventory/spreadsheet_cell.h"

namespace kadmar {

namespace {

// Whether any of 8 bytes is a control character, a quote or a backslash (bit tricks: a byte
// below 0x20, or one that equals '"' or '\\' after the XOR, borrows into its top bit).
bool word_needs_escape(const char* p) {
    // Subtracting n from a byte below n borrows into its top bit: 0x1f - 0x20 gives 0xff. `& ~x`
    // drops bytes whose top bit was set already, so UTF-8 bytes such as 0xD0 are not flagged. A
    // borrow may spill into the next byte, but only from one that was truly below, so the answer
    // for the whole word holds.
    constexpr std::uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    std::uint64_t w;
    // Copied because p may have any alignment; the caller must have 8 readable bytes there.
    std::memcpy(&w, p, 8);
    auto below = [&](std::uint64_t x, unsigned char n) { return (x - ones * n) & ~x & tops; };
    // The XOR turns a byte equal to the quote or the backslash into 0, the one value below 1.
    return (below(w, 0x20) | below(w ^ (ones * '"'), 1) | below(w ^ (ones * '\\'), 1)) != 0;
}

bool needs_escape(char c) {
    // Where char is signed, the bytes of UTF-8 text are negative and would count as below 0x20
    // without the cast.
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
}

// Gathers JSON in a block of its own and appends it to the string a block at a time: each
// piece costs a copy, not a checked append to the string.
class JsonWriter {
  public:
    // The string is held by reference and must outlive the writer. It lacks the latest pieces
    // until the writer is destroyed, so nothing else may read or append to it before then.
    explicit JsonWriter(std::string& out) : out_(out) {}
    ~JsonWriter() { spill(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void put(char c) {
        *room(1) = c;
        // Counted only after room(), which may empty the block and set the size back to 0.
        ++size_;
    }
    void put(std::string_view s) {
        if (s.size() > kBlock) {  // a text longer than the block goes straight on
            // What is gathered so far must go out first, or the long text would land ahead of it.
            spill();
            out_.append(s);
            return;
        }
        // An empty view may hold a null pointer, which memcpy must not be given even for 0 bytes.
        if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }
    template <std::size_t N>
    void put(const char (&literal)[N]) {  // its size known where it is written
        // N counts the terminating NUL, which is left out: "null" has N = 5 and 4 bytes are
        // copied. A char array without a NUL at its end would lose its last character here.
        std::memcpy(room(N - 1), literal, N - 1);
        size_ += N - 1;
    }
    template <class T>
    void number(T v) {
        // Room for any 64-bit integer: the longest, such as 18446744073709551615, takes 20
        // characters, so the result's error code is not looked at.
        char* p = room(24);
        size_ += static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - p);
    }
    // Quotes, backslashes and control characters escaped.
    void string(std::string_view s) {
        // Found in 8-byte steps, then by one word that overlaps the end, then byte by byte. For 11
        // plain bytes the first step covers 0 to 7 and the last word 3 to 10, which settles all
        // 11.
        std::size_t clean = 0;  // the bytes before the first that may need an escape
        while (clean + 8 <= s.size() && !word_needs_escape(s.data() + clean)) clean += 8;
        // The first test makes sure the steps ended for lack of bytes and not at a word that needs
        // an escape; otherwise a plain last word would hide an escape earlier in the text.
        if (clean + 8 > s.size() && s.size() >= 8 && !word_needs_escape(s.data() + s.size() - 8))
            clean = s.size();  // what is left is in the last word, which needs none
        while (clean < s.size() && !needs_escape(s[clean])) ++clean;
        // The two quotes must fit in the block with the text, as room() cannot give more than
        // kBlock; a longer text takes the way below, piece by piece.
        if (clean == s.size() && s.size() + 2 <= kBlock) {  // most texts: quoted as they are
            char* p = room(s.size() + 2);
            p[0] = '"';
            std::memcpy(p + 1, s.data(), s.size());
            p[s.size() + 1] = '"';
            size_ += s.size() + 2;
            return;
        }
        put('"');
        put(s.substr(0, clean));
        for (std::size_t i = clean; i < s.size(); ++i) {
            const char c = s[i];
            if (!needs_escape(c)) {
                put(c);
                continue;
            }
            put('\\');
            switch (c) {
                case '"':
                case '\\':
                    put(c);
                    break;
                case '\t':
                    put('t');
                    break;
                case '\n':
                    put('n');
                    break;
                case '\r':
                    put('r');
                    break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    const auto u = static_cast<unsigned char>(c);
                    put("u00");
                    put(hex[u >> 4]);
                    put(hex[u & 15]);
                }
            }
        }
        put('"');
    }

  private:
    static constexpr std::size_t kBlock = 8192;
    // Gives a place for n bytes but does not count them: the caller adds to size_ what it wrote.
    // The pointer holds until the next spill, after which the same bytes are used again.
    char* room(std::size_t n) {  // n at most kBlock
        if (kBlock - size_ < n) spill();
        return block_ + size_;
    }
    void spill() {
        out_.append(block_, size_);
        size_ = 0;
    }
    std::string& out_;
    // Bytes of block_ in use, at most kBlock; the rest of the block is never initialized and must
    // not be read.
    std::size_t size_ = 0;
    char block_[kBlock];
};

// An unknown value is written as null, so its key stays in the object and differs from a known but
// empty text, which is "".
template <class T>
void json_value(JsonWriter& out, const std::optional<T>& v) {
    if (!v) {
        out.put("null");
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.string(*v);
    } else {
        out.number(*v);
    }
}

// Takes lists of plain strings (hosts, fonts, problems) and of optional ones (the day names). An
// unknown day name becomes null and keeps its place, so the names after it do not move up.
template <class T>
void json_list(JsonWriter& out, const T& items) {
    out.put('[');
    bool first = true;
    for (const auto& item : items) {
        if (!first) out.put(',');
        first = false;
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>)
            out.string(item);
        else
            json_value(out, item);
    }
    out.put(']');
}

// {"key":value,...} written field by field. Keys are plain identifiers: none needs an escape.
class JsonObject {
  public:
    // The opening brace is written here and the closing one by the destructor. An object inside
    // another must go out of scope before the outer one gets its next key, hence the bare blocks
    // in json_record.
    explicit JsonObject(JsonWriter& out) : out_(out) { out_.put('{'); }
    ~JsonObject() { out_.put('}'); }
    template <std::size_t N>
    JsonWriter& key(const char (&name)[N]) {
        if (first_)
            out_.put('"');
        else
            out_.put(",\"");
        first_ = false;
        out_.put(name);
        out_.put("\":");
        return out_;
    }
    template <std::size_t N, class T>
    void field(const char (&name)[N], const std::optional<T>& v) {
        json_value(key(name), v);
    }

  private:
    JsonWriter& out_;
    bool first_ = true;
};

void json_drive(JsonWriter& out, const InventoryDrive& d) {
    JsonObject j(out);
    j.field("drive", d.drive);
    j.field("type", d.type);
    j.field("fs", d.fs);
    j.field("free_kb", d.free_kb);
    // The name is a plain string, not an optional one: it comes out as "" when empty, never as
    // null.
    j.key("name").string(d.name);
    j.field("serial", d.serial);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    // The temporary writer is destroyed at the end of this statement, which is what brings the
    // text into `out`.
    JsonWriter(out).string(text);
}

void append_json_drive(std::string& out, const InventoryDrive& d) {
    JsonWriter w(out);
    // json_drive closes its object before it returns; `w` then spills when this function ends.
    json_drive(w, d);
}

namespace {

void json_record(std::string& buffer, const InventoryRecord& r,
                 std::optional<std::size_t> runs_seen) {
    // Declared before `o`, so destroyed after it: the record's last brace is in the block by the
    // time the block is spilled into the buffer.
    JsonWriter out(buffer);
    JsonObject o(out);
    o.key("run").number(r.run);
    o.key("line").number(r.line);
    {
        JsonObject org(o.key("organization"));
        org.field("name", r.organization.name);
        org.field("inn", r.organization.inn);
        org.field("kpp", r.organization.kpp);
        org.field("tel", r.organization.tel);
        org.field("address", r.organization.address);
    }
    o.field("stamped_at", r.stamped_at);
    // The same writer as `out`; the brackets and commas are put by hand because json_list writes
    // texts and optional values, not objects.
    JsonWriter& drives = o.key("drives");
    drives.put('[');
    for (std::size_t i = 0; i < r.drives.size(); ++i) {
        if (i > 0) drives.put(',');
        json_drive(drives, r.drives[i]);
    }
    drives.put(']');
    {
        const auto& s = r.system;
        JsonObject sys(o.key("system"));
        sys.field("computer", s.computer);
        {
            JsonObject sep(sys.key("separators"));
            sep.field("date", s.date_separator);
            sep.field("time", s.time_separator);
            sep.field("decimal", s.decimal_separator);
        }
        sys.field("computer_name", s.computer_name);
        sys.field("windows_dir", s.windows_dir);
        sys.field("language", s.language);
        sys.field("country", s.country);
        sys.field("currency", s.currency);
        sys.field("long_date", s.long_date);
        json_list(sys.key("day_names"), s.day_names);
        json_list(sys.key("short_day_names"), s.short_day_names);
        if (s.screen) {
            JsonObject screen(sys.key("screen"));
            screen.key("width").number(s.screen->width);
            screen.key("height").number(s.screen->height);
        } else {
            sys.key("screen").put("null");
        }
        sys.field("os", s.os);
        sys.field("processor", s.processor);
        {
            JsonObject m(sys.key("memory_kb"));
            m.field("physical_total", s.physical_total_kb);
            m.field("physical_available", s.physical_available_kb);
            m.field("virtual_total", s.virtual_total_kb);
            m.field("virtual_available", s.virtual_available_kb);
        }
        sys.field("local_ip", s.local_ip);
    }
    // null says the run had no such section, [] that it had one with nothing in it; the same goes
    // for the fonts.
    if (r.hosts)
        json_list(o.key("hosts"), *r.hosts);
    else
        o.key("hosts").put("null");
    if (r.fonts)
        json_list(o.key("fonts"), *r.fonts);
    else
        o.key("fonts").put("null");
    if (r.complete)
        o.key("complete").put("true");
    else
        o.key("complete").put("false");
    json_list(o.key("problems"), r.problems);
    // Last in the object, and left out altogether, not null, when no count is given.
    if (runs_seen) o.key("runs_seen").number(*runs_seen);
}

// RFC 4180: a field with the separator, a quote or a line break is quoted, its quotes doubled.
void csv_field(std::string& out, std::string_view s, char separator) {
    // The closing NUL ends the set for find_first_of and is not itself searched for.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (s.find_first_of(special) == std::string_view::npos) {
        out += s;
        return;
    }
    out.push_back('"');
    for (const char c : s) {
        // A quote inside is written twice: a "b" becomes "a ""b""" with the outer pair.
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// An unknown value gives an empty cell, so in CSV it looks the same as a known empty text; only
// the JSON form keeps them apart.
template <class T>
std::string cell(const std::optional<T>& v) {
    if (!v) return {};
    if constexpr (std::is_same_v<T, std::string>)
        return *v;
    else
        return std::to_string(*v);
}

// For a spreadsheet (--excel) the separator is ";", as Excel on a Russian Windows splits, and
// no text cell starts a formula; the columns `numbers` name (and any past them: runs_seen) are
// figures.
struct CsvStyle {
    bool excel = false;
    // Places in the row counted from 0, looked at only with `excel`. The list does not own its
    // numbers, so a style is to be built in the call that uses it, not kept.
    std::initializer_list<std::size_t> numbers;
};

void csv_row(std::string& out, const std::vector<std::string>& cells, const CsvStyle& style) {
    const char separator = style.excel ? ';' : ',';
    const std::size_t base =
        style.numbers.size() == 0
            ? cells.size()
            : *std::max_element(style.numbers.begin(), style.numbers.end()) + 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out.push_back(separator);
        // Plain CSV carries the values unaltered but for quoting; only the spreadsheet form passes
        // them through spreadsheet_cell.
        if (!style.excel) {
            csv_field(out, cells[i], separator);
            continue;
        }
        const bool figure = i >= base || std::find(style.numbers.begin(), style.numbers.end(), i) !=
                                             style.numbers.end();
        csv_field(out, spreadsheet_cell(cells[i], figure ? CellKind::Number : CellKind::Text).text,
                  separator);
    }
    out += "\r\n";
}

std::string csv_header(const char* names, bool latest, bool excel) {
    // runs_seen is joined on before the commas are replaced, so its comma changes as well. The
    // replacement touches every comma, and the names are not quoted, so a column name must not
    // contain one.
    std::string h = std::string(excel ? "\xEF\xBB\xBF" : "") + names + (latest ? ",runs_seen" : "");
    if (excel) std::replace(h.begin(), h.end(), ',', ';');
    return h + "\r\n";
}

}  // namespace

// An unknown name gives nullopt, not a default format.
std::optional<ReadFormat> read_format(TextView name) {
    if (name == u"jsonl") return ReadFormat::Jsonl;
    if (name == u"csv") return ReadFormat::Csv;
    if (name == u"drives-csv") return ReadFormat::DrivesCsv;
    if (name == u"html") return ReadFormat::Html;
    if (name == u"xlsx") return ReadFormat::Xlsx;
    return std::nullopt;
}

// `latest` must go with a runs_seen given to format_record, or the rows and the header differ by
// one column. A column added or moved here needs the same change in the cells there.
std::string format_header(ReadFormat format, bool latest, bool excel) {
    switch (format) {
        case ReadFormat::Jsonl:
        case ReadFormat::Html:
        case ReadFormat::Xlsx:
            return {};
        case ReadFormat::Csv:
            return csv_header(
                "run,organization,inn,kpp,tel,address,computer,computer_name,os,processor,"
                "physical_total_kb,physical_available_kb,virtual_total_kb,virtual_available_kb,"
                "local_ip,drives,hosts,complete,stamped_at",
                latest, excel);
        case ReadFormat::DrivesCsv:
            return csv_header(
                "run,organization,computer,computer_name,drive,type,fs,free_kb,name,serial", latest,
                excel);
    }
    return {};
}

void format_record(std::string& out, const InventoryRecord& r, ReadFormat format,
                   std::optional<std::size_t> runs_seen, bool excel) {
    const auto& o = r.organization;
    const auto& s = r.system;
    // The count goes after the last cell, where csv_header puts its name.
    auto with_runs = [&](std::vector<std::string> cells) {
        if (runs_seen) cells.push_back(std::to_string(*runs_seen));
        return cells;
    };
    switch (format) {
        case ReadFormat::Html:
        case ReadFormat::Xlsx:
            return;
        case ReadFormat::Jsonl:
            // The writer inside json_record has spilled by the time it returns, so the line feed
            // lands after the whole object.
            json_record(out, r, runs_seen);
            out.push_back('\n');
            return;
        case ReadFormat::Csv:
            // In the hosts cell a run without that section leaves it empty, while a section with
            // no hosts gives 0.
            csv_row(out,
                    with_runs({std::to_string(r.run), cell(o.name), cell(o.inn), cell(o.kpp),
                               cell(o.tel), cell(o.address), cell(s.computer),
                               cell(s.computer_name), cell(s.os), cell(s.processor),
                               cell(s.physical_total_kb), cell(s.physical_available_kb),
                               cell(s.virtual_total_kb), cell(s.virtual_available_kb),
                               cell(s.local_ip), std::to_string(r.drives.size()),
                               r.hosts ? std::to_string(r.hosts->size()) : std::string(),
                               r.complete ? "true" : "false", cell(r.stamped_at)}),
                    {excel, {0, 10, 11, 12, 13, 15, 16}});
            return;
        case ReadFormat::DrivesCsv:
            // The run's cells are repeated for each drive; a run without drives adds no row at
            // all.
            for (const auto& d : r.drives)
                csv_row(out,
                        with_runs({std::to_string(r.run), cell(o.name), cell(s.computer),
                                   cell(s.computer_name), cell(d.drive), cell(d.type), cell(d.fs),
                                   cell(d.free_kb), d.name, cell(d.serial)}),
                        {excel, {0, 5, 7, 9}});
            return;
    }
}

ReadSummary read_inventory(const std::vector<ReadBytes>& inputs, const WriteBytes& write,
                           const ReadOutput& output) {
    ReadSummary summary;
    // Made with the summary whose write_failed the loop below checks, so the summary has to be
    // declared first.
    RecordOutput records(write, output, summary);
    if (!records.start()) return summary;
    std::size_t runs_before = 0;  // of the inputs read before
    std::vector<char> buffer(std::size_t{1} << 16);
    for (const auto& read : inputs) {
        // Inputs left unread after a failed write get no entry in `sources`, which may then be
        // shorter than `inputs`; the entries it has are in the inputs' order.
        if (summary.write_failed) break;
        InputSummary source;
        InventoryReader reader([&](const InventoryRecord& r) { records.add(r); });
        // The runs are numbered across the inputs.
        reader.resume_at(0, 1, runs_before);
        // What is held back goes out before more input is waited for.
        while (records.flush()) {
            const auto got = read(buffer.data(), buffer.size());
            if (!got) {
                // Marked both for this input and for the whole; only this input's loop ends, and
                // the next input is still read.
                source.read_failed = summary.read_failed = true;
                break;
            }
            if (*got == 0) break;
            reader.feed(std::string_view(buffer.data(), *got));
        }
        // Must come before the counts below are taken, as ending the input can still complete a
        // run. It is skipped once writing has failed.
        if (!summary.write_failed) reader.finish();
        records.flush();
        // The reader's count goes on from the earlier inputs, so only the difference is added:
        // after an input of 3 runs, one of 2 ends at 5 and adds 2. `incomplete` is added as it
        // stands.
        summary.records += reader.records() - runs_before;
        runs_before = reader.records();
        summary.incomplete += reader.incomplete();
        source.utf8_lines = reader.utf8_lines();
        source.cp1251_lines = reader.cp1251_lines();
        summary.sources.push_back(source);
    }
    records.finish();
    return summary;
}

ReadSummary read_inventory(const ReadBytes& read, const WriteBytes& write, ReadFormat format) {
    ReadOutput output;
    output.format = format;
    // All other options keep their defaults: every run is written, not just the latest, and the
    // CSV is the plain form.
    return read_inventory(std::vector<ReadBytes>{read}, write, output);
}

std::optional<Text> encoding_note(const Text& name, const InputSummary& s) {
    // Lines in Windows-1251 alone give no note.
    if (s.utf8_lines == 0) return std::nullopt;
    const auto utf8 = static_cast<std::int64_t>(s.utf8_lines);
    Text note =
        fill(trn(u"kadmar: %1: read %2 line as UTF-8", u"kadmar: %1: read %2 lines as UTF-8", utf8),
             {name, decimal(utf8)});
    // A clause of its own, added only when there are such lines, so that a note never says "and
    // 0".
    if (s.cp1251_lines > 0)
        note += fill(tr(u" and %1 as Windows-1251"),
                     {decimal(static_cast<std::int64_t>(s.cp1251_lines))});
    return note;
}

int read_exit_status(const ReadSummary& s) {
    // A failure outranks incomplete runs: with 3 incomplete runs and a failed read the status is
    // 2, not 1.
    if (s.read_failed || s.write_failed || s.output_failed) return 2;
    return s.incomplete > 0 ? 1 : 0;
}

}  // namespace kadmar
