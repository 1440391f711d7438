// Reading reports back: the facts a run wrote come back as its record, whatever else the file
// holds around or inside the run.
#include "inventory/reader.h"

#include <gtest/gtest.h>

#include "base/cp1251.h"
#include "report/regional_lines.h"
#include "report/writer.h"
#include "tests/support/machines.h"
#include "view/format.h"

namespace kadmar {

// A failed comparison shows the records as they would be output.
void PrintTo(const InventoryRecord& r, std::ostream* os) {
    // The text is built first and then streamed, because format_record appends to a string and
    // knows nothing of streams. Both PrintTo overloads stand outside the unnamed namespace below:
    // gtest finds them by argument-dependent lookup, which looks in the namespace of the printed
    // type.
    std::string s;
    format_record(s, r, ReadFormat::Jsonl);
    *os << s;
}
// A drive has no format of its own, so it is put alone into an otherwise empty record and printed
// as that record's drive row.
void PrintTo(const InventoryDrive& d, std::ostream* os) {
    InventoryRecord r;
    r.drives = {d};
    std::string s;
    format_record(s, r, ReadFormat::DrivesCsv);
    *os << s;
}

namespace {

using test::MachineFacts;

// What a text is once it has been through the report's code page.
std::string kept(const Text& t) {
    // Encoding and decoding again gives a character the code page lacks the same substitute that
    // the report holds, as with U+202F, which comes back as "?". Comparing with the plain UTF-8 of
    // the fact would fail for such characters.
    std::string out;
    append_cp1251_as_utf8(out, cp1251_bytes(t));
    return out;
}
// No value stays no value here, so a fact the machine could not give is never confused with one
// that is an empty text.
std::optional<std::string> kept(const std::optional<Text>& t) {
    if (!t) return std::nullopt;
    return kept(*t);
}

// The record a machine's run should read back as, from the facts the run was given.
InventoryRecord expected(const MachineFacts& f, std::size_t run = 1, std::size_t line = 1) {
    // The record is worked out from the facts alone, without the reader, so the two can be
    // compared. Runs and lines count from 1. For a run further down the input the caller gives the
    // line it starts on, counted over the whole input.
    InventoryRecord r;
    r.run = run;
    r.line = line;
    // A box missing from the map is expected as an empty string, not as no value: the run still
    // writes the line, with nothing after its label. The case with cleared boxes rests on this.
    auto box = [&](Control c) { return kept(f.boxes.count(c) ? f.boxes.at(c) : Text()); };
    r.organization = {box(Control::Текст1), box(Control::ИНН), box(Control::КПП), box(Control::Тел),
                      box(Control::ADRR)};
    // Type, file system, free space and serial stay without a value when the fact is missing. That
    // keeps them apart from real zeros: a full drive has free_kb 0, and a serial of 0 is a serial.
    for (const DriveFacts& d : f.drives) {
        InventoryDrive e;
        e.drive = kept(d.letter);
        if (d.type) e.type = *d.type;
        e.fs = kept(d.file_system);
        // Adding half a kilobyte before the division rounds halves up: 1023 bytes give 1535 / 1024
        // = 1, 1536 bytes give 2048 / 1024 = 2, and 5000 bytes give 5.
        if (d.free_bytes) e.free_kb = (*d.free_bytes + 512) / 1024;  // rounded to the nearest
        // A drive of unknown type is named like a network drive, by its share. A network drive
        // that also has a volume label shows the share and drops the label. With neither name the
        // field is an empty string, as it has no "unknown" state here.
        const bool network = !d.type || *d.type == kDriveNetwork;
        e.name = kept(network ? d.share_name : d.volume_name).value_or("");
        if (d.serial) e.serial = *d.serial;
        r.drives.push_back(e);
    }
    auto& s = r.system;
    // Unlike the items further down, an empty computername leaves the field without a value
    // instead of with an empty string.
    if (!f.computer_env.empty()) s.computer = kept(f.computer_env);
    // The separators are not facts of their own: each is the character at a fixed place in a
    // formatted sample, so it depends on how the regional settings lay out that date, time or
    // number.
    s.date_separator = kept(char_at(f.regional.today_short_date, 3));
    s.time_separator = kept(char_at(f.regional.noon_long_time, 3));
    s.decimal_separator = kept(char_at(f.regional.one_point_one, 2));
    s.computer_name = kept(FUN_Comp_Name(f.computer_name));
    s.windows_dir = kept(FUN_Win_Dir(f.windows_dir));
    // For these lines a missing fact reads back as an empty string, because the line is written
    // with nothing after its label. Passing the optional straight to kept() would expect no value
    // and fail.
    auto item = [](const std::optional<Text>& t) { return kept(t.value_or(Text())); };
    s.language = item(f.regional.language);
    s.country = item(f.regional.country);
    s.currency = item(f.regional.currency);
    s.long_date = item(f.regional.long_date);
    for (std::size_t d = 0; d < 7; ++d) {
        s.day_names[d] = item(f.regional.day_names[d]);
        s.short_day_names[d] = item(f.regional.short_day_names[d]);
    }
    if (f.screen) s.screen = InventoryScreen{f.screen->width, f.screen->height};
    const VersionFacts& v = f.version;
    // No blank is added between the platform word and the number, so the word has to bring its
    // own, as in "Windows NT 6.1 (Build 7601)".
    s.os = kept(v.platform_word + decimal(v.major) + u"." + decimal(v.minor) + u" (Build " +
                decimal(v.build) + u")");
    s.processor = item(f.processor.name);
    // Memory is cut down to whole kilobytes, while a drive's free space is rounded: 1536 bytes are
    // 1 here but 2 in free_kb. The two must not share one helper.
    auto kb = [](const std::optional<std::uint64_t>& bytes) {
        return bytes ? std::optional<std::uint64_t>(*bytes / 1024) : std::nullopt;
    };
    s.physical_total_kb = kb(f.memory.total_physical);
    s.physical_available_kb = kb(f.memory.available_physical);
    s.virtual_total_kb = kb(f.memory.total_virtual);
    s.virtual_available_kb = kb(f.memory.available_virtual);
    std::string ip;
    // The dot goes before each byte but the first, which is known by the text still being empty.
    // std::to_string makes digits of a byte, where appending it directly would add a character.
    for (const auto b : f.address) ip += (ip.empty() ? "" : ".") + std::to_string(b);
    s.local_ip = ip;
    // A list that was not taken stays without a value, and one that was taken but came out empty
    // stays an empty list. The reader has to keep the two apart.
    auto texts = [](const std::optional<std::vector<Text>>& list) {
        std::optional<std::vector<std::string>> out;
        if (list) {
            out.emplace();
            for (const auto& t : *list) out->push_back(kept(t));
        }
        return out;
    };
    r.hosts = texts(f.answering);
    r.fonts = texts(f.fonts);
    // The stamp is an optional inside an optional: the outer one says whether the run writes a
    // date line at all, the inner one whether there was a time to put in it. Only with both is
    // there a stamped_at.
    if (f.stamp && *f.stamp) r.stamped_at = to_utf8(iso8601(**f.stamp));
    r.complete = true;
    return r;
}

// The report of one run of the machine, as the writer leaves it in memory.
Text report_of(const MachineFacts& f) {
    // Each call builds a new Machine, so nothing one run leaves behind can reach the next, and two
    // reports can simply be added together to make a file of two runs.
    test::Machine m(f);
    return m.run(u"C:\\out", u'\\');
}

// The report must end in CR LF, as joined() leaves it. The pieces come without their line ends,
// and piece i is line i + 1 of the report.
std::vector<Text> lines_of(const Text& report) {
    std::vector<Text> lines;
    for (std::size_t at = 0; at < report.size();) {
        const auto end = report.find(u"\r\n", at);
        lines.push_back(report.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Undoes lines_of(): every line gets its CR LF back, the last one too, so a report taken apart and
// not edited is the same text again.
Text joined(const std::vector<Text>& lines) {
    Text out;
    for (const auto& l : lines) out += l + u"\r\n";
    return out;
}

std::size_t count_lines(const Text& report) {
    return lines_of(report).size();
}

// Every Cyrillic letter as "?", as a Windows of another ANSI code page writes it.
Text question_marks(Text t) {
    // One character is replaced by one, so lengths and positions stay as they were. Applied to a
    // whole report this also turns the fixed Russian labels into question marks, and the reader
    // must still know the lines by what is left.
    for (auto& ch : t)
        if (ch >= 0x0400 && ch <= 0x04FF) ch = u'?';
    return t;
}
std::optional<Text> question_marks(const std::optional<Text>& t) {
    if (!t) return t;
    return question_marks(*t);
}
// Makes the facts match a report whose Cyrillic was replaced: expected() of this copy has to equal
// what is read from that report. The argument is a copy, so the caller's facts stay as they are.
MachineFacts question_marks(MachineFacts f) {
    for (auto& [c, t] : f.boxes) t = question_marks(t);
    f.computer_env = question_marks(f.computer_env);
    for (auto& d : f.drives) {
        d.letter = question_marks(d.letter);
        d.file_system = question_marks(d.file_system);
        d.share_name = question_marks(d.share_name);
        d.volume_name = question_marks(d.volume_name);
    }
    auto& g = f.regional;
    // The loop goes over pointers so that the fields themselves are changed; a braced list of the
    // texts would hold copies.
    for (Text* t : {&g.today_short_date, &g.noon_long_time, &g.one_point_one})
        *t = question_marks(*t);
    for (auto* t : {&g.language, &g.country, &g.currency, &g.long_date}) *t = question_marks(*t);
    for (auto& t : g.day_names) t = question_marks(t);
    for (auto& t : g.short_day_names) t = question_marks(t);
    f.computer_name = question_marks(f.computer_name);
    f.windows_dir = question_marks(f.windows_dir);
    f.processor.name = question_marks(f.processor.name);
    if (f.fonts)
        for (auto& t : *f.fonts) t = question_marks(t);
    return f;
}

// The file is read and decoded once, at the first call, and the reference stays good to the end of
// the program. It is kept as UTF-8 on disk, so tests encode it to Windows-1251 before they read
// it.
const Text& golden_report() {
    static const Text report =
        from_utf8(test::read_file(std::string(KADMAR_TEST_DATA) + "/report.golden"));
    return report;
}

// This ties the reader to a stored file and not to today's writer. If writer and reader changed
// their format together, the round trips below would still pass, but this comparison would not.
TEST(Inventory, GoldenReportReadsBackAsTheFactsItWasWrittenFrom) {
    ASSERT_FALSE(golden_report().empty());
    EXPECT_EQ(read_inventory_records(cp1251_bytes(golden_report())),
              std::vector<InventoryRecord>{expected(test::golden_machine())});
}

TEST(Inventory, WholeRunsReadBackWhateverWroteThem) {
    const MachineFacts golden = test::golden_machine(), linux = test::linux_machine();
    const Text both = report_of(golden) + report_of(linux);
    // The second run's first line, counting from 1 over both runs. It is the same for CR LF, LF
    // and UTF-8 copies, since none of these changes the number of lines.
    const std::size_t second = count_lines(report_of(golden)) + 1;
    // Erases only the CR of each pair and leaves the LF. Each pass removes one pair, so the search
    // comes to an end.
    auto lf = [](Text t) {
        for (std::size_t at; (at = t.find(u"\r\n")) != Text::npos;) t.erase(at, 1);
        return t;
    };
    // Only the way figures are split into groups changes, so the cases using this expect the plain
    // golden record: the separator must leave no trace in the numbers read.
    auto grouped_by = [&](const char16_t* separator) {
        MachineFacts f = golden;
        f.regional.group_separator = separator;
        return f;
    };
    MachineFacts unnamed = golden;
    unnamed.computer_env.clear();
    MachineFacts blank_boxes = linux;
    blank_boxes.boxes.clear();
    MachineFacts stamped = golden, stamped_unknown = linux;
    stamped.stamp = LocalTime{2026, 12, 25, 10, 17, 3, -150};
    // An empty inner optional sets the outer one: the run writes its date line but has no time for
    // it. Assigning std::nullopt would clear the outer one and leave the run unstamped. The stamp
    // in the run before adds one line there, hence second + 1 in the case.
    stamped_unknown.stamp = std::optional<LocalTime>();
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<InventoryRecord> records;
    } cases[] = {
        {"runs of both programs",
         cp1251_bytes(both),
         {expected(golden), expected(linux, 2, second)}},
        {"LF line ends", cp1251_bytes(lf(both)), {expected(golden), expected(linux, 2, second)}},
        {"a Windows of another code page writes ? for Cyrillic",
         cp1251_bytes(question_marks(report_of(golden))),
         {expected(question_marks(golden))}},
        {"no computername in the environment",
         cp1251_bytes(report_of(unnamed)),
         {expected(unnamed)}},
        {"empty organization boxes", cp1251_bytes(report_of(blank_boxes)), {expected(blank_boxes)}},
        {"groups split by a comma", cp1251_bytes(report_of(grouped_by(u","))), {expected(golden)}},
        {"groups split by a full stop",
         cp1251_bytes(report_of(grouped_by(u"."))),
         {expected(golden)}},
        {"groups split by a blank", cp1251_bytes(report_of(grouped_by(u" "))), {expected(golden)}},
        {"groups split by an apostrophe",
         cp1251_bytes(report_of(grouped_by(u"'"))),
         {expected(golden)}},
        {"groups split by a narrow no-break space, written as ?",
         cp1251_bytes(report_of(grouped_by(u"\u202F"))),
         {expected(golden)}},
        {"stamped runs, one whose clock gave no time",
         cp1251_bytes(report_of(stamped) + report_of(stamped_unknown)),
         {expected(stamped), expected(stamped_unknown, 2, second + 1)}},
        {"a stamped run from a Windows of another code page",
         cp1251_bytes(question_marks(report_of(stamped))),
         {expected(question_marks(stamped))}},
        {"a UTF-8 copy with LF", to_utf8(lf(both)), {expected(golden), expected(linux, 2, second)}},
        {"a UTF-8 copy with CR LF and an editor's byte-order mark",
         "\xEF\xBB\xBF" + to_utf8(both),
         {expected(golden), expected(linux, 2, second)}},
        {"a UTF-8 copy appended to by a program",
         to_utf8(report_of(golden)) + cp1251_bytes(report_of(linux)),
         {expected(golden), expected(linux, 2, second)}},
        {"nothing", "", {}},
    };
    // EXPECT and not ASSERT, so one failing case does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(read_inventory_records(c.bytes), c.records) << c.name;
}

// Which lines were read in which encoding: a line is UTF-8 only when all its bytes are, so a
// Windows-1251 line whose letters happen to pair into valid sequences is rare and short.
TEST(Inventory, EachLineIsReadInTheEncodingItsBytesShow) {
    const Text run = report_of(test::golden_machine());
    const std::size_t lines = count_lines(run);
    // Counts the lines with at least one character past ASCII. Only these show which encoding they
    // are in; a pure ASCII line has the same bytes in both and is counted for neither, unless a
    // byte-order mark stands before it.
    std::size_t beyond_ascii = 0;
    for (const auto& l : lines_of(run))
        beyond_ascii += std::any_of(l.begin(), l.end(), [](char16_t c) { return c >= 0x80; });
    const struct Case {
        const char* name;
        std::string bytes;
        std::size_t utf8, cp1251;
    } cases[] = {
        {"Windows-1251", cp1251_bytes(run), 0, beyond_ascii},
        {"UTF-8", to_utf8(run), beyond_ascii, 0},
        {"both", to_utf8(run) + cp1251_bytes(run), beyond_ascii, beyond_ascii},
        {"ASCII alone", "abc\r\n", 0, 0},
        {"a byte-order mark on an ASCII line",
         "\xEF\xBB\xBF"
         "abc\r\n",
         1, 0},
        {"a cut sequence is not UTF-8", "\xD0\r\n", 0, 1},
        {"an overlong sequence is not UTF-8", "\xC0\xAF\r\n", 0, 1},
        {"a surrogate is not UTF-8", "\xED\xA0\x80\r\n", 0, 1},
        {"the letters of \"Привет\" in Windows-1251", cp1251_bytes(u"Привет\r\n"), 0, 1},
    };
    for (const auto& c : cases) {
        // The records do not matter here, so the callback drops them. A new reader for each case
        // keeps the line counts of one from running into the next.
        InventoryReader reader([](const InventoryRecord&) {});
        reader.feed(c.bytes);
        reader.finish();
        EXPECT_EQ(reader.utf8_lines(), c.utf8) << c.name;
        EXPECT_EQ(reader.cp1251_lines(), c.cp1251) << c.name;
    }
    // The run must have some pure ASCII lines, or the table would not show that they are left out
    // of both counts.
    EXPECT_GT(lines, beyond_ascii);
}

TEST(Inventory, DriveLinesGiveBackTheFactsTheyCouldShow) {
    // The figures reach the rounding and the size of the number: 52,613,349,376 bytes are exactly
    // 51,380,224 KB, and the drive at "/" gives 97,656,250,000 KB, more than 32 bits hold. Its
    // volume name imitates the labels of a drive line and must still come back whole as the name.
    const DriveFacts cases[] = {
        {u"C", kDriveFixed, u"NTFS", 52'613'349'376ULL, {}, u"SYSTEM", -2023406815},
        {u"A", kDriveRemovable, {}, {}, {}, {}, {}},   // no medium
        {u"E", kDriveFixed, u"FAT32", 0, {}, u"", 0},  // no label, nothing free
        {u"Z", kDriveNetwork, u"NTFS", 1'048'576, u"\\\\srv\\docs", u"LABEL", {}},
        {u"Y", {}, u"NTFS", 1'023, u"\\\\srv\\x", {}, 7},   // no type: the share's name
        {{}, kDriveFixed, u"ext4", 5'000, {}, u"data", 1},  // no letter
        {u"/media/user/My Disk", kDriveRemovable, u"vfat", 1'536, {}, u"MY DISK", -1},
        {u"/mnt/odd\tname", kDriveFixed, u"xfs", 2'048, {}, u"tab\tlabel", 12},
        {u"/", kDriveFixed, {}, 99'999'999'999'999ULL, {}, u"Имя :    SN: 5", {}},
        {{}, {}, {}, {}, {}, {}, {}},  // nothing read at all
    };
    // The blank is the hardest of these separators, since blanks also stand between the parts of a
    // drive line. All the drives go into one run, so a line read wrongly must not disturb its
    // neighbours either.
    for (const char16_t* separator : {u"\u00A0", u",", u" "}) {
        MachineFacts f = test::golden_machine();
        f.drives.assign(std::begin(cases), std::end(cases));
        f.regional.group_separator = separator;
        const auto records = read_inventory_records(cp1251_bytes(report_of(f)));
        // A fatal check, because records[0] is used below.
        ASSERT_EQ(records.size(), 1u);
        // The run writes a control character read from the machine (the TABs) as "?".
        MachineFacts shown = f;
        for (auto& d : shown.drives)
            for (auto* t : {&d.letter, &d.file_system, &d.share_name, &d.volume_name})
                if (*t) **t = without_controls(**t);
        EXPECT_EQ(records[0].drives, expected(shown).drives) << test::utf8(separator);
        // Even the drive with no facts at all must count as a proper line; a drive line that was
        // refused would leave the run incomplete and be named in the output here.
        EXPECT_TRUE(records[0].complete) << testing::PrintToString(records[0].problems);
    }
}

// The golden run's lines with `edit` applied.
std::string golden_edited(const std::function<void(std::vector<Text>&)>& edit) {
    std::vector<Text> lines = lines_of(golden_report());
    edit(lines);
    return cp1251_bytes(joined(lines));
}

std::size_t index_of(const std::vector<Text>& lines, TextView starts) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(starts)) return i;
    // The failure is recorded but does not stop the test, and the 0 returned is still an index the
    // caller can use on its lines.
    ADD_FAILURE() << "no line " << to_utf8(starts);
    return 0;
}

// UTF-16 is told from the report's own encodings by its first bytes.
TEST(Inventory, Utf16IsToldByItsFirstBytes) {
    // Puts a zero byte before or after each character, which is UTF-16 for ASCII only; "ab" in
    // little-endian becomes the four bytes a, 0, b, 0.
    auto wide = [](std::string_view ascii, bool big_endian) {
        std::string out;
        for (const char c : ascii) {
            if (big_endian) out.push_back('\0');
            out.push_back(c);
            if (!big_endian) out.push_back('\0');
        }
        return out;
    };
    const std::string line = " Наименование ООО\r\n";
    const struct {
        const char* name;
        std::string bytes;
        bool utf16;
    } cases[] = {
        {"little-endian, marked", "\xFF\xFE" + wide(" Org", false), true},
        {"big-endian, marked", "\xFE\xFF" + wide(" Org", true), true},
        {"little-endian, no mark", wide(" ============ organization ============", false), true},
        {"big-endian, no mark", wide(" ============ organization ============", true), true},
        {"the report's own Windows-1251", cp1251_bytes(golden_report()), false},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + line + line, false},
        {"a few NUL bytes in a report", std::string("ab\0cd\0ef\0gh\0ij\0kl\0mn\0op", 24), false},
        {"too short to tell", wide("ab", false), false},
    };
    // NUL bytes alone do not make a text UTF-16: the case with 24 bytes has eight of them and must
    // be refused. Its length is given explicitly because a plain literal would end at the first
    // NUL.
    for (const auto& c : cases) EXPECT_EQ(utf16_text(c.bytes), c.utf16) << c.name;
}

TEST(Inventory, WhatIsNotAsWrittenIsNamedInProblems) {
    const InventoryRecord golden = expected(test::golden_machine());
    const std::size_t last = count_lines(golden_report());  // the closing rule
    // The golden record with other problems; `change` adjusts the facts.
    auto with = [&](std::vector<std::string> problems,
                    const std::function<void(InventoryRecord&)>& change = {}) {
        InventoryRecord r = golden;
        r.complete = false;
        r.problems = std::move(problems);
        if (change) change(r);
        return r;
    };
    // Problems name the line as counted in the edited input. A repeated or misplaced line is
    // reported and the facts already read are kept. A missing line can only be noticed when the
    // run closes, so that problem carries no line number.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<InventoryRecord> records;
    } cases[] = {
        {"a line no program writes",
         golden_edited([](auto& l) { l.insert(l.begin() + 11, u"Привет"); }),
         {with({"line 12: not a line of the report: \"Привет\""})}},
        {"a line break typed into the name box",
         golden_edited([](auto& l) {
             // The typed break makes two lines of one: the first keeps its label and half the
             // name, the second has no label and is refused. The record therefore holds only the
             // first half.
             l[1] = u" Наименование ООО";
             l.insert(l.begin() + 2, u"«Ромашка»");
         }),
         {with({"line 3: not a line of the report: \"«Ромашка»\""},
               [](auto& r) { r.organization.name = "ООО"; })}},
        {"a line repeated",
         golden_edited([](auto& l) { l.insert(l.begin() + 38, l[37]); }),
         {with({"line 39: another version line: \" Версия ОС __________________Windows NT 6.1 "
                "(Build 7601)\""})}},
        {"a drive line after the system block began",
         golden_edited([](auto& l) { l.insert(l.begin() + 13, l[8]); }),
         {with({"line 14: a drive line after the computer line: \" Диск: C\t Тип: 2\t Ф.С.: "
                "NTFS\tСвоб.: 51\u00A0380\u00A0224 Кб. Имя :    \u2026\""})}},
        {"a closed run without its screen line",
         golden_edited([&](auto& l) { l.erase(l.begin() + index_of(l, u" Разрешение")); }),
         {with({"the run lacks the screen line"}, [](auto& r) { r.system.screen.reset(); })}},
        {"a date line that holds no date",
         golden_edited([](auto& l) { l.insert(l.begin() + 6, u" Дата отчета: 25.12.2026"); }),
         {with({"line 7: no date and time in the date line: \" Дата отчета: 25.12.2026\""})}},
        {"a date line after the drives",
         golden_edited(
             [](auto& l) { l.insert(l.begin() + 9, u" Дата отчета: 2026-12-25T10:17:03+03:00"); }),
         {with({"line 10: a date line after the drive line: \" Дата отчета: "
                "2026-12-25T10:17:03+03:00\""})}},
        {"a NUL byte in a name (the engines would cut the text there)",
         golden_edited([](auto& l) { l[1] += Text(u"\0x", 2); }),
         {with({"line 2: a NUL byte, read as U+FFFD"},
               [&](auto& r) { r.organization.name = *golden.organization.name + "\uFFFDx"; })}},
        {"a memory line that is not a figure",
         golden_edited([&](auto& l) { l[index_of(l, u" Полная Физ")] += u"B"; }),
         {with({"line 40: no memory figure in the total physical memory line"},
               [](auto& r) { r.system.physical_total_kb.reset(); })}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_inventory_records(c.bytes), c.records) << c.name;
    // Pins the length of the golden file. The fixed indexes and line numbers in the cases above
    // depend on its layout, so a line added to or removed from it shows here as well.
    EXPECT_EQ(last, 53u);
}

TEST(Inventory, RunsCutShortOrMixedAreOutputWithWhatTheyHave) {
    const MachineFacts golden = test::golden_machine(), linux = test::linux_machine();
    const std::vector<Text> g = lines_of(report_of(golden)), l = lines_of(report_of(linux));
    const std::size_t cut = 20;  // up to the country line
    const std::vector<Text> head(g.begin(), g.begin() + cut);

    // What the golden run's first `cut` lines hold.
    InventoryRecord part = expected(golden);
    part.complete = false;
    auto& s = part.system;
    s.currency = s.long_date = std::nullopt;
    s.day_names = s.short_day_names = {};
    s.screen.reset();
    s.os = s.processor = s.local_ip = std::nullopt;
    s.physical_total_kb = s.physical_available_kb = std::nullopt;
    s.virtual_total_kb = s.virtual_available_kb = std::nullopt;
    // No value rather than empty lists: the run was cut before it reached these sections, which is
    // not the same as finding no hosts or fonts.
    part.hosts = part.fonts = std::nullopt;

    // Run and line are always set, to 1 and 1 unless given, so a record that is not the first must
    // pass its own again, as the case with `tail` does.
    auto problems = [](InventoryRecord r, std::vector<std::string> p, std::size_t run = 1,
                       std::size_t line = 1) {
        r.problems = std::move(p);
        r.run = run;
        r.line = line;
        return r;
    };
    // The linux run written in the middle of the golden one, which goes on after it.
    std::vector<Text> inside = head;
    inside.insert(inside.end(), l.begin(), l.end());
    inside.insert(inside.end(), g.begin() + cut, g.end());
    // The counterpart of `part`: it loses the facts of the first 20 lines and keeps those after
    // them. It is the third run and starts on the line after the head and the whole linux run.
    InventoryRecord tail = expected(golden, 3, cut + l.size() + 1);
    tail.organization = {};
    tail.drives.clear();
    tail.system.computer = tail.system.date_separator = tail.system.time_separator =
        tail.system.decimal_separator = tail.system.computer_name = tail.system.windows_dir =
            tail.system.language = tail.system.country = std::nullopt;
    tail.complete = false;
    const std::string no_header = "line " + std::to_string(tail.line) +
                                  ": the run's first lines are missing: no organization header";

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<InventoryRecord> records;
    } cases[] = {
        {"cut short after a line",
         cp1251_bytes(joined(head)),
         {problems(part, {"the input ends at line 20 before this run's closing rule"})}},
        {"cut short inside a line",
         cp1251_bytes(joined(head) + u" Денежный симв"),
         {problems(part, {"line 21: the input ends inside this line",
                          "line 21: not a line of the report: \" Денежный симв\"",
                          "the input ends at line 21 before this run's closing rule"})}},
        {"cut short, then the next run",
         cp1251_bytes(joined(head) + joined(l)),
         {problems(part, {"line 21: a new run begins before this run's closing rule"}),
          expected(linux, 2, cut + 1)}},
        {"another run written inside this one",
         cp1251_bytes(joined(inside)),
         {problems(part, {"line 21: a new run begins before this run's closing rule"}),
          expected(linux, 2, cut + 1),
          problems(tail,
                   {no_header,
                    "the run lacks the organization header, the name line, the ИНН line, the "
                    "КПП line, the telephone line, the address line, the drive header, the "
                    "system header, the date separator line, the time separator line, the "
                    "decimal separator line, the computer name line, the Windows directory "
                    "line, the language line, the country line"},
                   3, tail.line)}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_inventory_records(c.bytes), c.records) << c.name;

    // Line by line, neither run can be trusted: every record says so.
    std::vector<Text> zip;
    // Takes one line from each run in turn; once the shorter run is used up, the rest of the
    // longer one follows unbroken.
    for (std::size_t i = 0; i < std::max(g.size(), l.size()); ++i) {
        if (i < g.size()) zip.push_back(g[i]);
        if (i < l.size()) zip.push_back(l[i]);
    }
    const auto records = read_inventory_records(cp1251_bytes(joined(zip)));
    // Without this the loop below would pass on no records at all. How the mixture is split is
    // left open; what counts is that no record claims to be complete.
    ASSERT_GE(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_FALSE(r.complete);
        EXPECT_FALSE(r.problems.empty());
    }
}

TEST(Inventory, ChunksOfAnySizeGiveTheSameRecords) {
    const std::string bytes =
        cp1251_bytes(report_of(test::golden_machine()) + report_of(test::linux_machine()));
    const auto whole = read_inventory_records(bytes);
    // Makes sure the reading used as the measure has found both runs, so that the comparisons
    // below mean something.
    ASSERT_EQ(whole.size(), 2u);
    // A size of 1 parts each CR from its LF, 7 cuts lines at shifting places, and 4096 takes in
    // many lines at once. The last piece may be shorter, as substr stops at the end.
    for (const std::size_t size : {1u, 2u, 7u, 4096u}) {
        std::vector<InventoryRecord> got;
        InventoryReader reader([&](const InventoryRecord& r) { got.push_back(r); });
        for (std::size_t at = 0; at < bytes.size(); at += size)
            reader.feed(std::string_view(bytes).substr(at, size));
        // Checked before finish(): the closing rule must be enough to hand a run over, without
        // waiting for more input or its end.
        EXPECT_EQ(got.size(), 2u) << "handed over as soon as each run is complete";
        reader.finish();
        EXPECT_EQ(got, whole) << size;
        EXPECT_EQ(reader.records(), 2u);
        EXPECT_EQ(reader.incomplete(), 0u);
    }
}

// Each run's byte range and hash, however the bytes come, and reading resumed where a run
// ended gives the later runs as a whole reading does.
TEST(Inventory, RunsKnowTheirBytesAndReadingResumesAfterAnyOfThem) {
    const std::string golden = cp1251_bytes(report_of(test::golden_machine()));
    const std::string other = cp1251_bytes(report_of(test::linux_machine()));
    std::string cut = golden.substr(0, golden.size() / 2);
    // Keeps everything up to and including the last LF of the half, so the next run starts on a
    // line of its own and not in the middle of one.
    cut.resize(cut.rfind('\n') + 1);  // a run cut short after a whole line
    const std::string bytes = golden + other + cut + golden + "\r\n";  // and a stray blank line
    struct Got {
        InventoryRecord record;
        InventorySpan span;
    };
    struct Reading {
        std::vector<Got> got;
        std::uint64_t end = 0;
        std::size_t line = 0;
    };
    // Reads the input from byte `from` on, as a later reading would. `line` and `runs` tell the
    // reader what went before, so its numbers and spans count from the start of the whole input
    // and can be compared directly.
    auto read = [&](std::size_t chunk, std::uint64_t from, std::size_t line, std::size_t runs) {
        Reading out;
        InventoryReader reader([&](const InventoryRecord& r, const InventorySpan& s) {
            out.got.push_back({r, s});
        });
        reader.resume_at(from, line, runs);
        for (std::size_t at = from; at < bytes.size(); at += chunk)
            reader.feed(std::string_view(bytes).substr(at, std::min(chunk, bytes.size() - at)));
        // finish() is not called on purpose: it would close the run that the stray blank line
        // opened. The end and line taken here are those of the last run handed over.
        out.end = reader.handed_over_end();
        out.line = reader.handed_over_line();
        return out;
    };
    const Reading all = read(1 << 16, 0, 1, 0);
    const std::vector<Got>& whole = all.got;
    ASSERT_EQ(whole.size(), 4u) << "the blank line after the last run is a run still open";
    const std::vector<std::string> runs = {golden, other, cut, golden};
    std::uint64_t at = 0;
    // The spans must touch, each beginning where the one before ended, with no byte lost or
    // counted twice. The cut run has no closing rule and ends where the next run begins.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(whole[i].span.begin, at) << i;
        EXPECT_EQ(whole[i].span.end, at + runs[i].size()) << i;
        at += runs[i].size();
    }
    EXPECT_EQ(whole[0].span.hash, whole[3].span.hash) << "the same bytes, the same hash";
    EXPECT_NE(whole[0].span.hash, whole[1].span.hash);
    EXPECT_NE(whole[0].span.hash, whole[2].span.hash);
    // This lies two bytes before the end of the input: the blank line belongs to no run handed
    // over and will be read again next time.
    EXPECT_EQ(all.end, at) << "the next reading starts after the last run";
    for (const std::size_t chunk : {1u, 7u, 4096u}) {
        // Resumes before run k, with k runs already done, at the byte where run k - 1 ended. For k
        // = 0 that is a reading from the start. The records must agree in run and line numbers as
        // well, not just in their facts.
        for (std::size_t k = 0; k < whole.size(); ++k) {
            const std::uint64_t from = k == 0 ? 0 : whole[k - 1].span.end;
            const std::size_t line = k == 0 ? 1 : whole[k].record.line;
            const Reading r = read(chunk, from, line, k);
            const std::vector<Got>& tail = r.got;
            ASSERT_EQ(tail.size(), whole.size() - k) << chunk << " " << k;
            for (std::size_t i = 0; i < tail.size(); ++i) {
                EXPECT_EQ(tail[i].record, whole[k + i].record) << chunk << " " << k << " " << i;
                EXPECT_EQ(tail[i].span.begin, whole[k + i].span.begin);
                EXPECT_EQ(tail[i].span.end, whole[k + i].span.end);
                EXPECT_EQ(tail[i].span.hash, whole[k + i].span.hash);
            }
            // Wherever the reading began, it has to stop at the same place, or the next one would
            // skip or repeat bytes.
            EXPECT_EQ(r.end, all.end);
            EXPECT_EQ(r.line, all.line);
        }
    }
}

TEST(Inventory, NoInputMakesARecordGrowWithoutBound) {
    // A line longer than the limit is cut and named once.
    const std::string longer(kMaxLineBytes + 10, 'x');
    // The overlong line forms a run of its own, as the organization header after it starts a new
    // one. The second record must come out complete: skipping the rest of the long line must not
    // swallow the line that follows.
    auto records = read_inventory_records(longer + "\r\n" + cp1251_bytes(golden_report()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].problems,
              (std::vector<std::string>{
                  "line 1: the run's first lines are missing: no organization header",
                  "line 1: longer than 1048576 bytes; the rest of it is passed over",
                  "line 1: not a line of the report: \"" + std::string(60, 'x') + "\u2026\"",
                  "line 2: a new run begins before this run's closing rule"}));
    EXPECT_TRUE(records[1].complete);

    // A file that is no report at all: the problems stop at the limit, and say how many more.
    std::string junk;
    // The 500 lines, the missing header and the end without a closing rule make 502 problems. The
    // last place in the list goes to the count, so 99 are kept as text and 403 are counted.
    for (int i = 0; i < 500; ++i) junk += "junk\n";
    records = read_inventory_records(junk);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].problems.size(), kMaxProblems);
    EXPECT_EQ(records[0].problems.back(), "and 403 more problems");
}

// A run can name more drives, hosts or fonts than any machine has, or lists of great size: the
// record keeps each list up to its cap and its bytes up to theirs, names the first line left
// out, and reads the rest of the run as usual.
TEST(Inventory, ListsStopAtTheirCaps) {
    const std::string golden = cp1251_bytes(golden_report());
    // `bytes` with `extra` copies of `line` after its line number `after`.
    auto with = [](const std::string& bytes, std::size_t after, const std::string& line,
                   std::size_t extra) {
        std::size_t at = 0;
        // Each step moves past one more LF, so `at` ends up at the start of line after + 1. The
        // input must have at least `after` lines.
        for (std::size_t i = 0; i < after; ++i) at = bytes.find('\n', at) + 1;
        std::string copies;
        copies.reserve(extra * (line.size() + 2));
        for (std::size_t i = 0; i < extra; ++i) copies += line + "\r\n";
        return bytes.substr(0, at) + copies + bytes.substr(at);
    };
    // A drive line without file system, free space or serial is still a drive line, so it counts
    // towards the cap.
    const std::string drive = cp1251_bytes(u" Диск: E\t Тип: 2\t Кб. Имя :    USB\t");
    const std::string big_drive =
        cp1251_bytes(u" Диск: E\t Тип: 2\t Кб. Имя :    ") + std::string(1000000, 'x') + "\t";
    auto too_many = [](std::size_t line, const char* what, std::size_t cap) {
        return "line " + std::to_string(line) + ": one " + what + " too many for a run (" +
               std::to_string(cap) + " at most, 16777216 bytes of lists in all): it and the " +
               "later ones are left out";
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t drives, hosts, fonts;
        std::string problem;
    } cases[] = {
        // The golden run has 4 drives from line 8, 3 hosts from line 46, 3 fonts from line 50.
        {"drives", with(golden, 11, drive, kMaxDrives + 10), kMaxDrives, 3, 3,
         too_many(8 + kMaxDrives, "drive line", kMaxDrives)},
        {"hosts", with(golden, 48, " IP -  10.0.0.1", kMaxHosts), 4, kMaxHosts, 3,
         too_many(46 + kMaxHosts, "scan line", kMaxHosts)},
        {"fonts", with(golden, 52, " -  Arial", kMaxFonts), 4, 3, kMaxFonts,
         too_many(50 + kMaxFonts, "font line", kMaxFonts)},
        // 16 drive lines of a megabyte fit in the lists' bytes; the 17th does not, nor does any
        // drive line after it, however small.
        {"bytes", with(with(golden, 11, big_drive, 20), 31, drive, 1), 4 + 16, 3, 3,
         too_many(11 + 17, "drive line", kMaxDrives)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto records = read_inventory_records(c.bytes);
        ASSERT_EQ(records.size(), 1u);
        const InventoryRecord& r = records[0];
        EXPECT_EQ(r.drives.size(), c.drives);
        // Fatal, because both lists are dereferenced next.
        ASSERT_TRUE(r.hosts && r.fonts);
        EXPECT_EQ(r.hosts->size(), c.hosts);
        EXPECT_EQ(r.fonts->size(), c.fonts);
        // However many lines are left out, there is one problem for the run, so an endless list
        // cannot fill the problems instead. The run still counts as incomplete, although none of
        // its lines is missing from the input.
        EXPECT_EQ(r.problems, std::vector<std::string>{c.problem});
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.system.local_ip, "192.168.1.33") << "the run read on to its end";
    }
}

}  // namespace
}  // namespace kadmar
