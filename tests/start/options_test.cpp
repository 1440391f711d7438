// The option table: what the parser takes, what --help says, in both languages.
#include "start/options.h"

#include <gtest/gtest.h>

#include <set>

#include "base/messages.h"
#include "tests/support/fakes.h"
#include "ui/handlers.h"

namespace kadmar {
namespace {

// Holds the messages in one language for a scope. The language is shared by the whole program, so
// it has to be put back even when an ASSERT leaves the test early; the destructor does that. It
// goes back to English and not to the language found before, so two of these must not be nested:
// the end of the inner one would turn the outer one's scope English.
struct InLanguage {
    explicit InLanguage(Language l) { set_messages_language(l); }
    ~InLanguage() { set_messages_language(Language::English); }
};

// Cuts a text at its line ends and keeps empty lines, so the result has one piece more than the
// text has line ends: "a\nb" gives "a" and "b", "a\n" gives "a" and "", and an empty text gives
// one empty line.
std::vector<Text> lines_of(const Text& text) {
    std::vector<Text> out;
    std::size_t at = 0;
    // The bound takes in text.size() so that the piece after the last line end is kept. When find
    // gives npos, min turns it into the size, and at = end + 1 then passes the bound and ends the
    // loop. For "a\nb" at goes 0, 2, 4.
    while (at <= text.size()) {
        const auto end = std::min(text.find(u'\n', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The digit rule is the window's: exactly the ten ASCII digits, for every UTF-16 unit, through
// the shared predicate, the typed-key filter, a paste into the box and the option parser alike.
TEST(DigitRule, EveryUnitThroughTheBoxesAndTheOptions) {
    test::FakeView view;
    test::FakeHost host;
    Форма1 form(view, host, {});
    std::vector<char16_t> passed_predicate, passed_key, passed_paste, passed_option;
    // The counter is wider than a UTF-16 unit on purpose: a 16-bit one would wrap from 0xFFFF to 0
    // and the loop would not end.
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        const auto ch = static_cast<char16_t>(u);
        if (is_box_digit(ch)) passed_predicate.push_back(ch);
        // The filter takes the key as a signed 16-bit number, so units from 0x8000 up reach it as
        // negative values; 0 back means that the key is dropped.
        if (digit_filter(static_cast<std::int16_t>(u)) != 0) passed_key.push_back(ch);
        // The form edits the pasted text in place, so what is left in it afterwards is what the
        // box let through. A fresh text is needed for each unit.
        Text pasted(1, ch);
        form.paste(Control::ИНН, pasted);
        if (!pasted.empty()) passed_paste.push_back(ch);
        // Text(1, ch) is one unit long even for unit 0, so the parser gets a real one-character
        // value and not a missing one. A refused value changes the command's kind, which is how
        // acceptance is read here.
        const Command cmd = parse_command({u"--batch", u"--inn", Text(1, ch)}, u"/cwd");
        if (cmd.kind == CommandKind::Batch) passed_option.push_back(ch);
    }
    const std::vector<char16_t> digits = {u'0', u'1', u'2', u'3', u'4',
                                          u'5', u'6', u'7', u'8', u'9'};
    // The units were tried in rising order, so comparing whole vectors finds a digit that was
    // refused as well as another unit that was let through, such as a full-width or Arabic digit.
    EXPECT_EQ(passed_predicate, digits);
    EXPECT_EQ(passed_key, digits);
    EXPECT_EQ(passed_paste, digits);
    EXPECT_EQ(passed_option, digits);
}

// --ip: a prefix with a dot keeps the window's rule; a network or a first address becomes a
// checked range; what cannot work is a usage error.
TEST(ScanInput, IpForms) {
    // One --ip text with what must come of it. Where error is set, range and count_text are not
    // looked at, since a usage error leaves no batch to compare.
    struct Case {
        const char16_t* ip;
        const char16_t* count;  // nullptr: no --count
        std::optional<ScanRange> range;
        const char16_t* count_text;  // IP_END after parsing; nullptr: none
        const char16_t* error;       // a part of the usage error; nullptr: none
    } const cases[] = {
        {u"192.168.1.", nullptr, std::nullopt, nullptr, nullptr},
        {u"192.168.1.", u"20", std::nullopt, u"20", nullptr},
        {u"10.0.0", u"5", std::nullopt, u"5", nullptr},         // as typed: 10.0.01 ... 10.0.05
        {u"printer", nullptr, std::nullopt, nullptr, nullptr},  // as typed
        {u"10.0.0.0/24", nullptr, ScanRange{0x0A000001, 254}, u"254", nullptr},
        {u"10.0.0.77/24", nullptr, ScanRange{0x0A000001, 254}, u"254", nullptr},
        {u"10.0.0.0/24", u"254", ScanRange{0x0A000001, 254}, u"254", nullptr},
        {u"10.0.0.0/24", u"1000", ScanRange{0x0A000001, 254}, u"254", nullptr},
        {u"10.0.0.0/24", u"10", std::nullopt, nullptr, u"254 host addresses, more than --count 10"},
        {u"172.16.0.0/16", nullptr, ScanRange{0xAC100001, 65534}, u"65534", nullptr},
        {u"10.0.0.4/30", nullptr, ScanRange{0x0A000005, 2}, u"2", nullptr},
        {u"10.0.0.4/31", nullptr, ScanRange{0x0A000004, 2}, u"2", nullptr},
        {u"10.0.0.9/32", nullptr, ScanRange{0x0A000009, 1}, u"1", nullptr},
        {u"10.0.0.9/32", u"0", std::nullopt, nullptr, u"1 host address, more than --count 0"},
        // A text with "/" is a network or a usage error, never host names.
        {u"10.0.0.0/15", nullptr, std::nullopt, nullptr, u"from 16 to 32"},
        {u"10.0.0.0/8", nullptr, std::nullopt, nullptr, u"from 16 to 32"},
        {u"10.0.0.0/33", nullptr, std::nullopt, nullptr, u"from 16 to 32"},
        {u"10.0.0.0/-1", nullptr, std::nullopt, nullptr, u"from 16 to 32"},
        {u"10.0.0.0/2x", nullptr, std::nullopt, nullptr, u"from 16 to 32"},
        {u"10.0.0.0/024", nullptr, std::nullopt, nullptr, u"from 16 to 32"},
        {u"10.0.0.0/", nullptr, std::nullopt, nullptr, u"from 16 to 32"},
        {u"10.0.0.0/24/24", nullptr, std::nullopt, nullptr, u"from 16 to 32"},
        {u"10.0.0/24", nullptr, std::nullopt, nullptr, u"four numbers"},
        {u"300.0.0.0/24", nullptr, std::nullopt, nullptr, u"four numbers"},
        {u"printer/24", nullptr, std::nullopt, nullptr, u"four numbers"},
        {u"/24", nullptr, std::nullopt, nullptr, u"four numbers"},
        // A leading 0 is octal in every form, as the resolvers read the prefix's addresses.
        {u"010.231.0.1", u"2", ScanRange{0x08E70001, 2}, u"2", nullptr},
        {u"0x0a.0.0.1", u"2", ScanRange{0x0A000001, 2}, u"2", nullptr},
        {u"010.0.0.0/24", nullptr, ScanRange{0x08000001, 254}, u"254", nullptr},
        {u"010.231.0.", nullptr, std::nullopt, nullptr, nullptr},  // as typed: 8.231.0.x
        {u"08.1.1.1", nullptr, std::nullopt, nullptr, u"08 starts with 0"},
        {u"10.0.019.", nullptr, std::nullopt, nullptr, u"019 starts with 0"},
        {u"10.0.09", nullptr, std::nullopt, nullptr, u"09 starts with 0"},
        {u"10.0.0.08/24", nullptr, std::nullopt, nullptr, u"08 starts with 0"},
        {u"10.0.0.0x08", u"1", ScanRange{0x0A000008, 1}, u"1", nullptr},  // hexadecimal
        {u"host08.", nullptr, std::nullopt, nullptr, nullptr},            // a name, as typed
        {u"127.0.0.1", u"3", ScanRange{0x7F000001, 3}, u"3", nullptr},
        {u"127.0.0.1", nullptr, ScanRange{0x7F000001, 10}, u"10", nullptr},
        {u"255.255.255.250", u"6", ScanRange{0xFFFFFFFA, 6}, u"6", nullptr},
        {u"255.255.255.250", u"7", std::nullopt, nullptr, u"goes past 255.255.255.255"},
        {u"127.0.0.1", u"0", std::nullopt, nullptr, u"gives no address"},
        {u"127.0.0.256", nullptr, std::nullopt, nullptr, nullptr},  // as typed
        {u"1.2.3.4.5", nullptr, std::nullopt, nullptr, nullptr},    // as typed
        {u"1..3.4", nullptr, std::nullopt, nullptr, nullptr},       // as typed
    };
    for (const auto& c : cases) {
        std::vector<Text> a = {u"--batch", u"--scan", u"--ip", c.ip};
        // Without a count the option itself is left out, not given an empty value, so those rows
        // test the default.
        if (c.count) a.insert(a.end(), {u"--count", c.count});
        const Command cmd = parse_command(a, u"/cwd");
        const std::string what = test::utf8(c.ip) + " " + (c.count ? test::utf8(c.count) : "");
        if (c.error) {
            ASSERT_EQ(cmd.kind, CommandKind::UsageError) << what;
            // The fragments are English and this test sets no language, so it relies on the
            // messages being English here, as InLanguage leaves them after other tests.
            EXPECT_NE(cmd.error.find(c.error), Text::npos) << what << ": " << test::utf8(cmd.error);
            EXPECT_NE(cmd.error.find(c.ip), Text::npos) << what;  // names the problem
            continue;
        }
        // An ASSERT and not an EXPECT, because the batch fields below have a meaning only for a
        // batch command; the parser's error is printed to show why a row was refused.
        ASSERT_EQ(cmd.kind, CommandKind::Batch) << what << ": " << test::utf8(cmd.error);
        EXPECT_EQ(cmd.batch.scan_range, c.range) << what;
        EXPECT_EQ(cmd.batch.texts.at(Control::IP), c.ip) << what;
        // Looked up with find, since a missing IP_END is an expected result for some rows. "none"
        // stands for it on both sides, which keeps a missing text apart from an empty one.
        const auto count = cmd.batch.texts.find(Control::IP_END);
        EXPECT_EQ(count == cmd.batch.texts.end() ? std::string("none") : test::utf8(count->second),
                  c.count_text ? test::utf8(c.count_text) : "none")
            << what;
    }
}

// Every usage error in both languages, as the user reads it.
TEST(UsageErrors, InEachLanguage) {
    // The arguments and the whole message in each language, without the "kadmar: " that text_reply
    // puts before it. A row whose message quotes the user's value has that value in both texts.
    struct Case {
        std::vector<Text> args;
        const char16_t* english;
        const char16_t* russian;
    } const cases[] = {
        {{u"--batch", u"--bogus"}, u"unknown option: --bogus", u"неизвестный параметр: --bogus"},
        {{u"--batch", u"--scan=1"}, u"--scan takes no value", u"--scan не принимает значения"},
        {{u"--batch", u"--name"},
         u"--name needs a value (TEXT)",
         u"--name требует значения (ТЕКСТ)"},
        {{u"--batch", u"--inn", u"12a"},
         u"--inn takes digits only: 12a",
         u"--inn принимает только цифры: 12a"},
        {{u"--batch", u"--scan-parallel", u"0"},
         u"--scan-parallel needs a number from 1 to 65536: 0",
         u"--scan-parallel требует числа от 1 до 65536: 0"},
        {{u"--batch", u"--count", u"2147483648"},
         u"--count needs a number from 0 to 2147483647: 2147483648",
         u"--count требует числа от 0 до 2147483647: 2147483648"},
        {{u"--read", u"f", u"--format", u"xml"},
         u"--format needs one of jsonl, csv, drives-csv, html, xlsx: xml",
         u"--format требует одно из: jsonl, csv, drives-csv, html, xlsx: xml"},
        {{u"--name", u"x"},
         u"options other than --help and --version need --batch",
         u"параметрам, кроме --help и --version, нужен --batch"},
        {{u"--batch", u"x"}, u"unexpected argument: x", u"лишний аргумент: x"},
        {{u"--format", u"csv"},
         u"--format goes with --read, or jsonl and csv with --batch",
         u"--format указывается с --read, или jsonl и csv с --batch"},
        {{u"--batch", u"--format", u"html"},
         u"--batch --format needs jsonl or csv",
         u"--batch --format требует jsonl или csv"},
        {{u"--latest"},
         u"--latest and --excel go with --read",
         u"--latest и --excel указываются с --read"},
        {{u"--read", u"f", u"--tell"},
         u"--read takes no options of --batch",
         u"--read не принимает параметров --batch"},
        {{u"--batch", u"--software"},
         u"--software and --user go with --facts",
         u"--software и --user используются вместе с --facts"},
        {{u"--batch", u"--capture", u"/tmp/c"},
         u"--capture goes with --facts",
         u"--capture используется вместе с --facts"},
        {{u"--batch", u"--facts", u"--capture-unmasked"},
         u"--capture-unmasked goes with --capture",
         u"--capture-unmasked используется вместе с --capture"},
        {{u"--read", u"f", u"--facts"},
         u"--facts goes with the window or --batch",
         u"--facts используется с окном или с --batch"},
        {{u"--read", u"f", u"--lock-wait", u"5"},
         u"--lock-wait goes with --batch or --into",
         u"--lock-wait указывается с --batch или --into"},
        {{u"--lock-wait", u"5"},
         u"options other than --help and --version need --batch",
         u"параметрам, кроме --help и --version, нужен --batch"},
        {{u"--batch", u"--ip", u"10.1.0.0/16", u"--count", u"100"},
         u"--ip 10.1.0.0/16 holds 65534 host addresses, more than --count 100",
         u"в --ip 10.1.0.0/16 65534 адреса узлов, больше, чем --count 100"},
        {{u"--batch", u"--ip", u"10.0.0.1", u"--count", u"0"},
         u"--ip 10.0.0.1 with --count 0 gives no address to try",
         u"--ip 10.0.0.1 с --count 0 не даёт ни одного адреса"},
        {{u"--batch", u"--ip", u"10.08.0.1"},
         u"--ip 10.08.0.1: 08 starts with 0 and so is octal, which has no 8 or 9",
         u"--ip 10.08.0.1: 08 начинается с 0 и потому восьмеричное, а в нём нет 8 и 9"},
        {{u"--batch", u"--ip", u"10.0.0/24"},
         u"--ip 10.0.0/24: a network is four numbers up to 255, \"/\" and a length "
         u"(192.168.1.0/24)",
         u"--ip 10.0.0/24: сеть — это четыре числа до 255, \"/\" и длина (192.168.1.0/24)"},
        {{u"--batch", u"--ip", u"10.0.0.0/33"},
         u"--ip 10.0.0.0/33: the length after \"/\" must be from 16 to 32",
         u"--ip 10.0.0.0/33: длина после \"/\" должна быть от 16 до 32"},
        {{u"--read", u"s.db", u"--since", u"2027-01-03"},
         u"--since goes with --digest",
         u"--since указывается с --digest"},
        {{u"--read", u"f", u"--digest", u"--into", u"s.db"},
         u"--digest reads a store: --read DB --digest",
         u"--digest читает хранилище: --read БД --digest"},
        {{u"--read", u"s.db", u"--digest", u"--latest"},
         u"--latest and --excel do not go with --digest",
         u"--latest и --excel не указываются с --digest"},
        {{u"--read", u"s.db", u"--digest", u"--format", u"html"},
         u"--digest writes lines, or JSON Lines with --format jsonl",
         u"--digest выводит строки, или JSON Lines с --format jsonl"},
        {{u"--batch", u"--digest"},
         u"--digest and --since go with --read",
         u"--digest и --since указываются с --read"},
        {{u"--read", u"s.db", u"--digest", u"--since", u"03.01.2027"},
         u"--since needs a date as 2027-01-03 or a time as 2027-01-03T09:00: 03.01.2027",
         u"--since требует дату вида 2027-01-03 или время вида 2027-01-03T09:00: 03.01.2027"},
    };
    for (const auto& c : cases) {
        for (const auto& [language, want, hint] :
             {std::tuple{Language::English, c.english, u"Try 'kadmar --help'."},
              std::tuple{Language::Russian, c.russian, u"Справка: 'kadmar --help'."}}) {
            // Must come before the parsing: the parser already writes the message into the
            // command, so a language set later would change the hint alone. It lasts to the end of
            // this round and so covers text_reply too.
            InLanguage in(language);
            const auto reply = text_reply(parse_command(c.args, u"/cwd"), u"1");
            // Stops here when there is no reply, as the next lines read through the optional.
            ASSERT_TRUE(reply.has_value()) << test::utf8(want);
            EXPECT_EQ(reply->status, kExitUsage);
            // The whole list is compared, so a third line or another order fails too. For --bogus
            // in English it is "kadmar: unknown option: --bogus" and then "Try 'kadmar --help'."
            EXPECT_EQ(reply->err, (std::vector<Text>{u"kadmar: " + Text(want), hint}));
        }
    }
}

// --facts is one of the options that work without --batch: alone it keeps the window, and its
// settings still arrive in the batch part of the command. Whole FactsOptions values are compared,
// so a switch that was set without being asked for fails as well.
TEST(FactsOptions, WithTheWindowAndWithBatch) {
    const Command window = parse_command({u"--facts", u"--user"}, u"/cwd");
    EXPECT_EQ(window.kind, CommandKind::Window);
    FactsOptions want;
    want.wanted = want.user = true;
    EXPECT_EQ(window.batch.facts, want);
    const Command batch = parse_command(
        {u"--batch", u"--facts", u"--software", u"--capture", u"/tmp/c", u"--capture-unmasked"},
        u"/cwd");
    EXPECT_EQ(batch.kind, CommandKind::Batch);
    // Cleared first, or the user switch from the window's case would still be expected here.
    want = {};
    want.wanted = want.software = want.unmasked = true;
    want.capture = u"/tmp/c";
    EXPECT_EQ(batch.batch.facts, want);
    // A batch without --facts must leave the settings at their defaults, with nothing wanted.
    EXPECT_EQ(parse_command({u"--batch"}, u"/cwd").batch.facts, FactsOptions{});
}

// --digest writes lines unless --format jsonl; --since takes ISO 8601 dates and times, the local
// time where no offset is given, and nothing that is not a real moment.
TEST(Options, DigestAndItsSince) {
    const auto lines = ReadOutput::Digest::Lines;
    struct Case {
        // Only what follows "--read s.db", which the loop puts in front of each row.
        std::vector<Text> args;
        ReadOutput::Digest digest;
        // The last number is the offset from UTC in minutes: +03:00 is 180, -05:30 is -(5 * 60 +
        // 30) = -330, Z is 0, and nothing means local time. A date alone is its midnight. The
        // calendar is checked too: 29 February is taken for 2024, a leap year, and refused for
        // 2023.
        std::optional<SinceTime> since;  // for a usage error: nothing, and digest None
    } const cases[] = {
        {{u"--digest"}, lines, std::nullopt},
        {{u"--digest", u"--format", u"jsonl"}, ReadOutput::Digest::Jsonl, std::nullopt},
        {{u"--digest", u"--since", u"2027-01-03"}, lines, SinceTime{2027, 1, 3, 0, 0, 0, std::nullopt}},
        {{u"--digest", u"--since", u"2024-02-29T23:59"}, lines, SinceTime{2024, 2, 29, 23, 59, 0, std::nullopt}},
        {{u"--digest", u"--since=2027-01-03 09:05:07Z"}, lines,
         SinceTime{2027, 1, 3, 9, 5, 7, 0}},
        {{u"--digest", u"--since", u"2027-01-03T09:00+03:00"}, lines,
         SinceTime{2027, 1, 3, 9, 0, 0, 180}},
        {{u"--digest", u"--since", u"2027-01-03T09:00-05:30"}, lines,
         SinceTime{2027, 1, 3, 9, 0, 0, -330}},
        {{u"--digest", u"--since", u"2023-02-29"}, ReadOutput::Digest::None, std::nullopt},
        {{u"--digest", u"--since", u"2027-13-01"}, ReadOutput::Digest::None, std::nullopt},
        {{u"--digest", u"--since", u"2027-01-03T24:00"}, ReadOutput::Digest::None, std::nullopt},
        {{u"--digest", u"--since", u"2027-01-03T09"}, ReadOutput::Digest::None, std::nullopt},
        {{u"--digest", u"--since", u"2027-01-03T09:00+3"}, ReadOutput::Digest::None, std::nullopt},
        {{u"--digest", u"--since", u"yesterday"}, ReadOutput::Digest::None, std::nullopt},
        {{u"--digest", u"--since", u"2027-1-3"}, ReadOutput::Digest::None, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<Text> args = {u"--read", u"s.db"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Command cmd = parse_command(args, u"/");
        std::string what;
        for (const auto& a : c.args) what += test::utf8(a) + " ";
        // None serves as the mark of a row that must be refused. It can't be mistaken for a wanted
        // result, because all the rows give --digest and an accepted one has Lines or Jsonl.
        if (c.digest == ReadOutput::Digest::None) {
            EXPECT_EQ(cmd.kind, CommandKind::UsageError) << what;
            continue;
        }
        ASSERT_EQ(cmd.kind, CommandKind::Read) << what << test::utf8(cmd.error);
        EXPECT_EQ(cmd.read.output.digest, c.digest) << what;
        EXPECT_EQ(cmd.read.output.since, c.since) << what;
    }
    // The moment it names, as the store's times compare with it.
    EXPECT_EQ(store_time(since_epoch(SinceTime{2027, 1, 3, 9, 0, 0, 180})),
              "2027-01-03T06:00:00+00:00");
    // The offset is taken away to get UTC, here across a day and a month: 00:30 on 1 March less 60
    // minutes is 23:30 on 29 February, as 2024 is a leap year.
    EXPECT_EQ(store_time(since_epoch(SinceTime{2024, 3, 1, 0, 30, 0, 60})),
              "2024-02-29T23:30:00+00:00");
    // The offset is given as 0 and not left out, so the result does not hang on the time zone of
    // the machine that runs the test.
    EXPECT_EQ(since_epoch(SinceTime{1970, 1, 1, 0, 0, 0, 0}), 0);
}

// --lock-wait is the report's wait with --batch, and the wait for another import with --into.
TEST(Options, LockWaitWithBatchAndWithInto) {
    // The option counts seconds and the command keeps milliseconds, so 7 becomes 7000. With --into
    // the wait is kept in the read part of the command, with --batch in the batch part.
    const Command into =
        parse_command({u"--read", u"f", u"--into", u"s.db", u"--lock-wait", u"7"}, u"/");
    ASSERT_EQ(into.kind, CommandKind::Read) << test::utf8(into.error);
    EXPECT_EQ(into.read.lock_wait, std::chrono::milliseconds(7000));
    // Without the option the wait stays unset, which a reader of the command can tell from a wait
    // of zero.
    EXPECT_FALSE(parse_command({u"--read", u"f", u"--into", u"s.db"}, u"/").read.lock_wait);
    const Command batch = parse_command({u"--batch", u"--lock-wait", u"3"}, u"/");
    ASSERT_EQ(batch.kind, CommandKind::Batch) << test::utf8(batch.error);
    EXPECT_EQ(batch.batch.lock_wait, std::chrono::milliseconds(3000));
}

// --help lists every option of the table once, on its own line with two blanks at least before
// its text (help2man splits there), within 79 columns, and wholly in the one language; each
// program's --help lists what that program does (kadmar.exe's no --root-step, no server's store
// but as the Linux program's).
TEST(Help, EveryOptionOnItsOwnLineInEachLanguage) {
  for (const Program program : {Program::Linux, Program::Windows})
    for (const Language language : {Language::English, Language::Russian}) {
        SCOPED_TRACE(program == Program::Windows ? "kadmar.exe" : "kadmar");
        InLanguage in(language);
        // Made while InLanguage is in force. The tr calls below need the same language, or the
        // texts looked for would not be those in the help.
        const Text help = usage_text(program);
        EXPECT_FALSE(help.ends_with(u"\n"));  // each program puts one line end after it
        const auto lines = lines_of(help);
        // The size counts UTF-16 units, which equals columns for Latin and Cyrillic letters alike;
        // a count of UTF-8 bytes would take each Cyrillic letter as two.
        for (const auto& line : lines) EXPECT_LE(line.size(), 79u) << test::utf8(line);
        for (const auto& row : option_table()) {
            // Builds the start of the option's line just as the help must print it: two blanks,
            // the short name if there is one, the name, then the value's name in the current
            // language. A row --name with the value TEXT and no short name gives "  --name TEXT",
            // and "  --name ТЕКСТ" in Russian.
            Text left = u"  ";
            if (row.short_name) left += Text(row.short_name) + u", ";
            left += row.name;
            if (row.value) left += u" " + tr(row.value);
            // A count and not a flag, so that an option listed twice fails as one left out does.
            int found = 0;
            for (const auto& line : lines) {
                if (!line.starts_with(left)) continue;
                const Text rest = line.substr(left.size());
                // One name can begin another: "  --scan" also starts a line for --scan-parallel,
                // where the rest begins with "-parallel" and the line is passed over. An empty
                // rest is taken, for an option whose text starts on the next line.
                if (!rest.empty() && !rest.starts_with(u"  ")) continue;  // a longer name
                ++found;
            }
            // windows_help has three states: null means that kadmar.exe shares the Linux text, an
            // empty text that it does not have the option, and another text replaces the Linux
            // one.
            const bool listed = program == Program::Linux || !row.windows_help ||
                                *row.windows_help != u'\0';
            EXPECT_EQ(found, listed ? 1 : 0) << test::utf8(left);
            const char16_t* text =
                program == Program::Windows && row.windows_help ? row.windows_help : row.help;
            if (listed) {
                // Looks for the first ten characters alone, because a longer text may be broken
                // over lines and would then not be found whole.
                EXPECT_NE(help.find(tr(text).substr(0, 10)), Text::npos) << test::utf8(left);
            }
        }
        if (program == Program::Windows) {
            // These are looked for as plain parts of the text, so "root" also catches an option
            // such as --root-step.
            for (const char16_t* linux_only : {u"PG*", u"psql", u"cron", u"display", u"root"})
                EXPECT_EQ(help.find(linux_only), Text::npos) << test::utf8(linux_only);
        }
        // The defaults are stated.
        for (const char16_t* fact : {u"30", u"65536;", u"10;"})
            EXPECT_NE(help.find(fact), Text::npos) << test::utf8(fact);
        if (language == Language::Russian) {
            // English words that would show up in the Russian help if a text had been left
            // untranslated.
            for (const char16_t* english : {u"Usage", u"Options", u"the ", u"default"})
                EXPECT_EQ(help.find(english), Text::npos) << test::utf8(english);
        }
    }
}

// Finds a word that stands alone. Hyphens and small letters count as parts of a word, so --scan is
// not found inside --scan-parallel. A hit inside a longer word does not end the search: in
// "--scan-parallel --scan" the hit at 0 is followed by a hyphen and passed over, and the one at 16
// counts.
bool has_word(const std::string& text, const std::string& word) {
    auto part_of_a_word = [](char c) { return c == '-' || (c >= 'a' && c <= 'z'); };
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        // The test for 0 has to come first, since there is no character before the first one to
        // look at.
        const bool starts = at == 0 || !part_of_a_word(text[at - 1]);
        const bool ends =
            at + word.size() == text.size() || !part_of_a_word(text[at + word.size()]);
        if (starts && ends) return true;
    }
    return false;
}

// The zip's README.txt lists every option that kadmar.exe's --help lists, each as a line of its
// own, and none of the Linux program's alone.
TEST(Help, TheWindowsReadmeListsWhatKadmarExeDoes) {
    const std::string readme =
        test::read_file(std::string(KADMAR_TEST_DATA) + "/../../packaging/README-windows.txt.in");
    // Stops with one clear failure when the file gave nothing, instead of one for each option
    // below.
    ASSERT_FALSE(readme.empty());
    const std::string help = test::utf8(usage_text(Program::Windows));
    for (const auto& row : option_table()) {
        const std::string name = test::utf8(row.name);
        // A listing is a line that starts with two blanks and then the name, or the short name, a
        // comma and the name. It is asked of the options that kadmar.exe does not have, so such an
        // option may still be mentioned inside a sentence.
        const bool listed = readme.find("\n  " + name + " ") != std::string::npos ||
                            (row.short_name && readme.find("\n  " + test::utf8(row.short_name) +
                                                           ", " + name) != std::string::npos);
        if (row.windows_help && *row.windows_help == u'\0') {  // kadmar.exe has none
            EXPECT_FALSE(listed) << name;
            continue;
        }
        EXPECT_NE(help.find(name), std::string::npos) << name;
        EXPECT_TRUE(has_word(readme, name)) << name;
    }
}

// The completions are made from the same table: every option and every value's completion.
TEST(Completion, MadeFromTheTable) {
    const std::string bash = bash_completion(), zsh = zsh_completion();
    // zsh reads this tag from the first line of a completion file to learn which command it
    // serves, so nothing may come before it.
    EXPECT_TRUE(zsh.starts_with("#compdef kadmar\n"));
    for (const auto& row : option_table()) {
        const std::string name = test::utf8(row.name);
        EXPECT_TRUE(has_word(bash, name)) << name;
        // The row named "--" is looked for in the bash script alone; the zsh script need not have
        // an entry for it.
        if (name != "--") {
            // The opening quote ties the name to the start of a zsh entry, so a mention inside
            // another option's description does not count.
            EXPECT_NE(zsh.find("'" + name), std::string::npos) << name;
        }
    }
    // With filenames set, bash treats the results as paths, with a slash after a folder and blanks
    // quoted. The line end and the indent are part of the expected text, so a new layout of the
    // script has to be followed here.
    EXPECT_NE(bash.find("--folder)\n                            compopt -o filenames"),
              std::string::npos);
    // Colons part the fields of a zsh entry, so the one inside the description must be escaped.
    // _files -/ offers folders alone.
    EXPECT_NE(zsh.find("'--folder=[folder of Informations.txt (default\\: the current "
                       "folder)]:DIR:_files -/'"),
              std::string::npos)
        << zsh;
    // The same five formats as in the --format error of UsageErrors; a new format has to be added
    // in both places.
    EXPECT_NE(zsh.find("(jsonl csv drives-csv html xlsx)"), std::string::npos);
}

}  // namespace
}  // namespace kadmar
