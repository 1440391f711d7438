/*
 * Turns an argument list into a Command by way of one table, kOptions, whose rows hold an option's
 * names, value kind, limits, help and setter. parse_command has take_arguments look up each
 * argument, check its value and let the row's setter fill a ParseState; only then do check_facts
 * and check_read or check_batch judge the combinations, so the options may come in any order. The
 * first error found becomes a UsageError command with its text. The same table gives the --help
 * text and the bash and zsh completions, so a change to a row shows in all of them.
 */
#include "start/options.h"

#include <algorithm>

#include "base/messages.h"
#include "net/ipv4.h"
#include "net/scan.h"
#include "ui/handlers.h"

namespace kadmar {
namespace {

using G = OptionGroup;
using K = ValueKind;
using C = ValueCompletion;

constexpr std::int64_t kMaxCount = 2147483647;  // the scan's signed 32-bit count
constexpr std::int64_t kMaxLockWait = 86400;    // a day (also the most of --spread)

// One row per option, in --help's order within each group. To add an option: a row here (its
// texts are msgids: give them their Russian in base/messages.cpp), and its field in
// BatchOptions or ReadOptions.
constexpr OptionRow kOptions[] = {
    {.name = u"--batch",
     .group = G::Mode,
     .help = u"append the report to Informations.txt without a window",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.batch = true; }},
    {.name = u"--read",
     .value = u"FILE",
     .kind = K::Text,
     .group = G::Mode,
     .help = u"write the runs of the report FILE, and of any more FILEs after it, as records "
             u"in UTF-8 on standard output (FILE \"-\": standard input); FILE may be a store "
             u"made by --into instead, an SQLite file or a postgresql:// URI, read without "
             u"changing it",
     .windows_help = u"write the runs of the report FILE, and of any more FILEs after it, as "
                     u"records in UTF-8 on standard output (FILE \"-\": standard input); FILE "
                     u"may be an SQLite store made by --into instead (by this program or the "
                     u"Linux one), read without changing it",
     .completion = C::Files,
     .set =
         [](ParseState& s, const Text& v, std::int64_t) {
             // A second --read adds a file rather than replacing the first. Files without an
             // option in front are operands, which check_read appends later, so "--read a b --read
             // c" reads a, c, b in that order.
             s.read = true;
             s.cmd.read.files.push_back(v);
         }},

    {.name = u"--root-step",
     .value = u"DIR",
     .kind = K::Text,
     .group = G::Mode,
     .help = u"Linux, as root, at boot (the kadmar-facts service): copy the serial numbers and "
             u"the UUID that only root may read from DIR/sys/class/dmi/id to DIR/run/kadmar/dmi/, "
             u"and each disk's health (SMART) to DIR/run/kadmar/health/, where the --facts runs "
             u"of users read them (DIR: / on a machine)",
     .windows_help = kNotOnWindows,
     .completion = C::Folders,
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.root_step = v; }},
    {.name = u"--readers",
     .value = u"GROUP",
     .kind = K::Text,
     .group = G::Mode,
     .help = u"with --root-step: the copied files readable by root and the members of GROUP "
             u"only (mode 0640), not by every local user (mode 0644)",
     .windows_help = kNotOnWindows,
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.root_step_readers = v; }},

    {.name = u"--folder",
     .value = u"DIR",
     .kind = K::Text,
     .help = u"folder of Informations.txt (default: the current folder)",
     .completion = C::Folders,
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.batch.folder = v; }},
    {.name = u"--name",
     .value = u"TEXT",
     .kind = K::Text,
     .help = u"organization name",
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.batch.texts[kNameBox] = v; }},
    {.name = u"--inn",
     .value = u"DIGITS",
     .kind = K::Digits,
     .help = u"taxpayer number (ИНН), digits only",
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.batch.texts[kInnBox] = v; }},
    {.name = u"--kpp",
     .value = u"DIGITS",
     .kind = K::Digits,
     .help = u"registration reason code (КПП), digits only",
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.batch.texts[kKppBox] = v; }},
    {.name = u"--tel",
     .value = u"TEXT",
     .kind = K::Text,
     .help = u"telephone",
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.batch.texts[kTelBox] = v; }},
    {.name = u"--address",
     .value = u"TEXT",
     .kind = K::Text,
     .help = u"address",
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.batch.texts[kAddressBox] = v; }},
    {.name = u"--scan",
     .help = u"ping the addresses of a subnet and list those that answer; a scan also says "
             u"whether the report file exists, as --tell does (not with --format)",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.scan = true; }},
    {.name = u"--ip",
     .value = u"ADDRESS",
     .kind = K::Text,
     .help = u"what --scan tries: a prefix ending in \".\" (192.168.1.) with 1, 2, 3... "
             u"appended; a network (192.168.1.0/24, /16 to /32): its host addresses; or a "
             u"first address (192.168.1.20) and the addresses after it (default: the first "
             u"three numbers of the local address); a number that starts with 0 is octal, as "
             u"the system reads addresses (010 is 8, 08 is refused)",
     .set = [](ParseState& s, const Text& v,
               std::int64_t) { s.cmd.batch.texts[kScanStartBox] = v; }},
    {.name = u"--count",
     .value = u"N",
     .kind = K::Digits,
     .help = u"how many addresses --scan tries, 0 to 2147483647 (default: 10; with a "
             u"network: all its host addresses)",
     .max = kMaxCount,
     .set =
         [](ParseState& s, const Text& v, std::int64_t) {
             // The count is kept as typed, since check_value hands over a number for K::Number
             // alone. An empty value passes the digits check, so count_given follows whether there
             // is text: "--count=" leaves check_scan_input with its default of 10, and the
             // dereference there relies on this.
             s.cmd.batch.texts[kScanCountBox] = v;
             s.count_given = !v.empty();
         }},
    {.name = u"--scan-parallel",
     .value = u"N",
     .kind = K::Number,
     .help = u"echo requests in flight at most, 1 to 65536 (default: 65536; 1: one address "
             u"after another)",
     .min = 1,
     .max = kScanParallelMax,
     .set = [](ParseState& s, const Text&,
               std::int64_t n) { s.cmd.batch.scan_parallel = static_cast<int>(n); }},
    {.name = u"--names",
     .help = u"with --scan: after the sweep, ask each host that answered for its names, at "
             u"most one second more: its reverse-DNS name (of this machine's name servers), its "
             u"NetBIOS name and workgroup (one request to UDP port 137), its MAC from the "
             u"neighbour table (directly connected networks only) and the MAC's maker; into the "
             u"facts (--facts) and the record (--format jsonl), the report as without it",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.names = true; }},
    {.name = u"--fonts",
     .help = u"list the default printer's fonts",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.fonts = true; }},
    {.name = u"--lock-wait",
     .value = u"SECONDS",
     .kind = K::Number,
     .help = u"how long to wait for other runs writing the same report, 0 to 86400 "
             u"(default: 30); then the report is written anyway, said on standard error, and "
             u"the exit status is 1; with --read --into a postgresql:// URI, how long an "
             u"import waits for another import into the same store, then it stores nothing and "
             u"the exit status is 2",
     .windows_help = u"how long to wait for other runs writing the same report, 0 to 86400 "
                     u"(default: 30); then the report is written anyway, said on standard "
                     u"error, and the exit status is 1",
     .min = 0,
     .max = kMaxLockWait,
     .set =
         [](ParseState& s, const Text&, std::int64_t n) {
             // Both modes get the value because --read may still follow on the command line.
             // lock_wait_given lets check_read refuse the option without --into, and check_batch
             // count it as an option of --batch.
             s.cmd.batch.lock_wait = std::chrono::seconds(n);
             s.cmd.read.lock_wait = std::chrono::seconds(n);
             s.lock_wait_given = true;
         }},
    {.name = u"--spread",
     .value = u"SECONDS",
     .kind = K::Number,
     .help = u"first wait a random time from 0 to SECONDS, 0 to 86400, so that machines started "
             u"at once by a logon script do not all write at the same moment",
     .min = 0,
     .max = kMaxLockWait,
     .set = [](ParseState& s, const Text&,
               std::int64_t n) { s.cmd.batch.spread = std::chrono::seconds(n); }},
    {.name = u"--open",
     .help = u"open the report when done (needs a display)",
     .windows_help = u"open the report in Notepad when done",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.open = true; }},
    {.name = u"--tell",
     .help = u"say whether the report file exists (\"Создан файл ...\" on standard output)",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.tell = true; }},
    {.name = u"--stamp",
     .help = u"add the run's local date, time and UTC offset (ISO 8601) as the organization "
             u"block's last line",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.stamp = true; }},
    {.name = u"--quiet",
     .help = u"print only the summary, usage errors and the notes that change the exit "
             u"status",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.quiet = true; }},
    {.name = u"--verbose",
     .help = u"also print each step of the run with its time",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.verbose = true; }},

    {.name = u"--format",
     .value = u"FORMAT",
     .kind = K::Choice,
     .group = G::Read,
     .help = u"jsonl (the default), csv, drives-csv, html (one page: the latest run of each "
             u"machine, its flags and its history) or xlsx (sheets of the runs, drives and "
             u"hosts, and of the facts: programs, disks, memory modules, monitors, adapters); "
             u"with --batch, jsonl or csv: this run's record on standard output "
             u"instead of a line in the report",
     .choices = u"jsonl csv drives-csv html xlsx",
     .completion = C::Choices,
     .set =
         [](ParseState& s, const Text& v, std::int64_t) {
             // check_value has already refused a word outside the row's choices, so the fallback
             // matters only for a word listed there that read_format does not know. That a format
             // was typed is kept apart from its value: "--digest" writes lines and "--digest
             // --format jsonl" writes JSON, and --batch makes a record only when a format was
             // given.
             s.cmd.read.output.format = read_format(v).value_or(ReadFormat::Jsonl);
             s.format_given = true;
         }},
    {.name = u"--latest",
     .group = G::Read,
     .help = u"one record per machine: its last run, with runs_seen",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.latest = true; }},
    {.name = u"--excel",
     .group = G::Read,
     .help = u"CSV for Excel: a byte-order mark, \";\" between the cells, no cell that starts "
             u"a formula (leading zeros need xlsx)",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.excel = true; }},

    {.name = u"--output",
     .short_name = u"-o",
     .value = u"FILE",
     .kind = K::Text,
     .group = G::Read,
     .help = u"write the output of --read (or of --batch --format) to FILE instead of "
             u"standard output, in UTF-8 whatever the shell: made beside it and put in its "
             u"place once complete, so that FILE is either the old one or the new one whole; "
             u"on a failure FILE is left as it was (the report itself is only ever appended to)",
     .completion = C::Files,
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.output_file = v; }},
    {.name = u"--facts-file",
     .value = u"FILE",
     .kind = K::Text,
     .group = G::Read,
     .help = u"join the runs with the facts lines of FILE (default: Informations.facts.jsonl "
             u"beside each report read, where there is one): each record gets its \"facts\", "
             u"null with a problem where its run has none",
     .completion = C::Files,
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.read.facts_file = v; }},

    {.name = u"--digest",
     .group = G::Read,
     .help = u"with --read DB: only what the newest --into brought that needs a look (new "
             u"machines, changes, flags, machines not seen lately), one line each in the "
             u"messages' language, nothing when nothing changed (the form cron mails); --format "
             u"jsonl: one JSON object each",
     .windows_help = u"with --read DB: only what the newest --into brought that needs a look "
                     u"(new machines, changes, flags, machines not seen lately), one line each in "
                     u"the messages' language, nothing when nothing changed (with -o, the file a "
                     u"scheduled task keeps); --format jsonl: one JSON object each",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.digest = true; }},
    {.name = u"--since",
     .value = u"DATE",
     .kind = K::Text,
     .group = G::Read,
     .help = u"with --digest: what every import from DATE on brought; DATE is 2027-01-03 or "
             u"2027-01-03T09:00, in the local time unless it ends in Z or an offset (+03:00)",
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.since = v; }},

    {.name = u"--into",
     .value = u"DB",
     .kind = K::Text,
     .group = G::Read,
     .help = u"store the runs not stored yet in a database instead: an SQLite file (created "
             u"when missing) or a postgresql:// URI, the PG* variables and ~/.pgpass as for "
             u"psql; several files may be read",
     .windows_help = u"store the runs not stored yet in an SQLite file instead (created when "
                     u"missing; a postgresql:// URI is the Linux program's); several files may "
                     u"be read",
     .completion = C::Files,
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.read.into = v; }},

    {.name = u"--facts",
     .group = G::Other,
     .help = u"with the window or --batch: also append one JSON line of this machine's facts "
             u"(serial numbers, models, firmware, disks, memory modules, monitors, network "
             u"adapters and MAC addresses) to Informations.facts.jsonl beside the report; with "
             u"--batch --format jsonl: the record's \"facts\"",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.facts.wanted = true; }},
    {.name = u"--software",
     .group = G::Other,
     .help = u"with --facts: the installed packages and programs too",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.facts.software = true; }},
    {.name = u"--user",
     .group = G::Other,
     .help = u"with --facts: the account running the program and its domain too",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.facts.user = true; }},

    {.name = u"--capture",
     .value = u"DIR",
     .kind = K::Text,
     .group = G::Other,
     .help = u"with --facts: also write the raw sources the facts were made from, and the facts "
             u"made again from them, into DIR, serial numbers, UUIDs and MAC addresses masked",
     .completion = C::Folders,
     .set = [](ParseState& s, const Text& v, std::int64_t) { s.cmd.batch.facts.capture = v; }},
    {.name = u"--capture-unmasked",
     .group = G::Other,
     .help = u"with --capture: keep the serial numbers, UUIDs and MAC addresses as read",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.batch.facts.unmasked = true; }},

    {.name = u"--help",
     .short_name = u"-h",
     .group = G::Other,
     .help = u"show this help and exit",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.kind = CommandKind::Help; }},
    {.name = u"--version",
     .short_name = u"-V",
     .group = G::Other,
     .help = u"show the version and exit",
     .set = [](ParseState& s, const Text&, std::int64_t) { s.cmd.kind = CommandKind::Version; }},
    // Handled by the parser itself: what follows is no option.
    {.name = u"--", .group = G::Other, .help = u"end of the options", .set = nullptr},
};

// Matches a whole name, long or short: an abbreviation such as "--fold" or a joined "-oFILE" finds
// nothing and gives nullptr. The pointer leads into the static table, so it stays good for the
// whole run.
const OptionRow* find_option(TextView name) {
    for (const auto& row : kOptions)
        if (name == row.name || (row.short_name && name == row.short_name)) return &row;
    return nullptr;
}

// True for an empty text as well, so a caller that needs at least one digit has to ask about that
// itself, as check_value does for K::Number and network_range for the length.
bool all_digits(TextView t) {
    return std::all_of(t.begin(), t.end(), is_box_digit);
}

// The value of digits that are known to be digits; nullopt beyond `limit`.
std::optional<std::int64_t> number_of(TextView digits, std::int64_t limit) {
    // The limit is compared after each digit, which keeps n small enough that a text of any length
    // cannot overflow it. With the limit 86400, "86401" goes through 8, 86, 864 and 8640 and is
    // refused at 86401. Leading zeros change nothing, and an empty text gives 0.
    std::int64_t n = 0;
    for (const char16_t ch : digits) {
        n = n * 10 + (ch - u'0');
        if (n > limit) return std::nullopt;
    }
    return n;
}

// Splits at blanks only, and a run of blanks gives no empty word: in "a  b" the second blank is
// found right where the search starts, so nothing is added for it. The help texts and the lists of
// choices both pass through here.
std::vector<Text> words(TextView text) {
    std::vector<Text> out;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a further blank, find gives npos, which min turns into the end of the text. The
        // last word is then taken whole, and the step to end + 1 ends the loop.
        const auto end = std::min(text.find(u' ', at), text.size());
        if (end > at) out.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A checked value's error, or nothing; `number` gets a number's value.
std::optional<Text> check_value(const OptionRow& row, const Text& name, const Text& v,
                                std::int64_t& number) {
    // The kinds differ in what they promise the setter: Text is taken as it is, even empty, and
    // the checks of the modes refuse an empty value where it matters; Digits stays text; only
    // Number fills "number".
    switch (row.kind) {
        case K::None:
        case K::Text:
            return std::nullopt;
        case K::Digits:
            // An empty value is accepted here, as the digits are handed on as text and not as a
            // number. Leading zeros survive for the same reason.
            if (!all_digits(v)) return fill(tr(u"%1 takes digits only: %2"), {name, v});
            // Only a row with a max above 0 has its size checked. For the others, such as --inn,
            // the digits are an identifier of any length.
            if (row.max > 0 && !number_of(v, row.max))
                return fill(tr(u"%1 needs a number from %2 to %3: %4"),
                            {name, decimal(row.min), decimal(row.max), v});
            return std::nullopt;
        case K::Number: {
            // The test for an empty text has to come first: all_digits is true of it and number_of
            // would make it 0, which options with a min of 0, such as --spread, would take as a
            // value.
            const auto n = v.empty() || !all_digits(v) ? std::nullopt : number_of(v, row.max);
            if (!n || *n < row.min)
                return fill(tr(u"%1 needs a number from %2 to %3: %4"),
                            {name, decimal(row.min), decimal(row.max), v});
            // Written only after both bounds hold, so on an error the caller's number is
            // untouched.
            number = *n;
            return std::nullopt;
        }
        case K::Choice: {
            const auto choices = words(row.choices);
            // The comparison is exact, case included: "JSONL" is refused although "jsonl" is a
            // choice.
            if (std::find(choices.begin(), choices.end(), v) != choices.end()) return std::nullopt;
            Text list;
            for (const auto& c : choices) list += (list.empty() ? u"" : u", ") + c;
            return fill(tr(u"%1 needs one of %2: %3"), {name, list, v});
        }
    }
    return std::nullopt;
}

// Whether every "."-separated part of `t` is a number as the resolvers read one: decimal digits,
// or 0x and hexadecimal digits. `prefix`: the last part is empty, as in "10.0.0.".
bool numbers_and_dots(TextView t, bool prefix) {
    if (prefix) {
        // Exactly one dot is taken off, so "10.0.0." is judged as "10.0.0". A text of one dot only
        // becomes empty and fails below on its empty part.
        if (!t.ends_with(u'.')) return false;
        t.remove_suffix(1);
    }
    // The loop has no condition of its own: it ends in the body, with false at the first bad part
    // or with true once the part that reaches the end of the text has passed.
    for (std::size_t at = 0;;) {
        const auto end = std::min(t.find(u'.', at), t.size());
        TextView part = t.substr(at, end - at);
        // The prefix counts as hexadecimal only with something after it. A bare "0x" stays as it
        // is and is refused for its x, which is no decimal digit.
        const bool hex = part.size() > 2 && part[0] == u'0' && (part[1] == u'x' || part[1] == u'X');
        if (hex) part.remove_prefix(2);
        // Refuses an empty text, two dots in a row and, where no prefix is asked for, a final dot:
        // after "10." the search starts at the very end of the text and finds an empty part.
        if (part.empty()) return false;
        for (const char16_t c : part)
            if (!is_box_digit(c) &&
                !(hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))))
                return false;
        if (end == t.size()) return true;
        at = end + 1;
    }
}

// An address of four numbers in the resolvers' rule ("10.0.0.1", "010.0.0.1" is 8.0.0.1).
std::optional<std::uint32_t> four_numbers(TextView t) {
    // The count of dots is needed because numbers_and_dots also accepts shorter forms such as
    // "10.1", which are not complete addresses here and give nullopt. The result goes through
    // host_order because check_scan_input adds a count to it.
    if (std::count(t.begin(), t.end(), u'.') != 3 || !numbers_and_dots(t, false))
        return std::nullopt;
    const auto a = parse_dotted(t);
    return a ? std::optional(host_order(*a)) : std::nullopt;
}

// A number with a leading 0 is octal, as the resolvers read the addresses the window's prefix
// makes; one with an 8 or a 9 is none, in every form of --ip made of numbers.
std::optional<Text> octal_error(const Text& text, TextView numbers) {
    // "text" is what was typed, for the message; "numbers" is the part that is judged. They differ
    // for a network, where only the address before the slash is looked at.
    const TextView bad = invalid_octal_part(numbers);
    if (bad.empty()) return std::nullopt;
    return fill(tr(u"--ip %1: %2 starts with 0 and so is octal, which has no 8 or 9"),
                {text, Text(bad)});
}

// --ip A.B.C.D/N: its host addresses. A text with "/" is never a host name: any other is a
// usage error naming what is wrong.
std::optional<Text> network_range(const Text& text, std::optional<Ipv4Range>& range) {
    const auto slash = text.find(u'/');
    const TextView address_text = TextView(text).substr(0, slash);
    const TextView bits_text = TextView(text).substr(slash + 1);
    // Asked before the address is read, so that a wrong octal number gets the message that
    // explains it and not the general one about four numbers up to 255.
    if (numbers_and_dots(address_text, false))
        if (auto why = octal_error(text, address_text)) return why;
    const auto address = four_numbers(address_text);
    if (!address)
        return fill(tr(u"--ip %1: a network is four numbers up to 255, \"/\" and a length "
                       u"(192.168.1.0/24)"),
                    {text});
    // At most two digits are read, so the limit of 99 cannot be passed; it only completes the
    // call. "/024" is refused for its three characters, while "/8" is read as a number and fails
    // on the range just below.
    const auto bits = bits_text.empty() || bits_text.size() > 2 || !all_digits(bits_text)
                          ? std::nullopt
                          : number_of(bits_text, 99);
    // A shorter length than 16 would mean a very large network: /16 already spans 65536 addresses.
    if (!bits || *bits < 16 || *bits > 32)
        return fill(tr(u"--ip %1: the length after \"/\" must be from 16 to 32"), {text});
    // The range is set on this path alone. A caller that got no error text can therefore
    // dereference it, as check_scan_input does.
    range = network_hosts(*address, static_cast<int>(*bits));
    return std::nullopt;
}

// --ip as a network or a first address, checked against --count; the prefix rule's texts stay
// as they are.
std::optional<Text> check_scan_input(ParseState& s) {
    // Settles which of two rules the scan will follow. When scan_range is set, the addresses are a
    // known first one and a count; when it is left unset, the typed text is a prefix to which
    // numbers are appended. check_batch calls this with or without --scan, so a malformed network
    // is an error either way.
    auto& b = s.cmd.batch;
    const auto ip = b.texts.find(kScanStartBox);
    if (ip == b.texts.end() || ip->second.empty()) return std::nullopt;
    const Text& text = ip->second;
    const auto count_text = b.texts.find(kScanCountBox);
    // Neither dereference can fail: count_given is set only together with a non-empty count, and
    // check_value has held that count to digits and kMaxCount.
    const std::int64_t count = s.count_given ? *number_of(count_text->second, kMaxCount) : 10;
    if (text.find(u'/') != Text::npos) {
        std::optional<Ipv4Range> r;
        if (auto why = network_range(text, r)) return why;
        // A --count given with a network is an upper bound and not a request: if a network holds
        // 14 host addresses, --count 10 is an error, while --count 20 passes and the scan still
        // tries 14. Without --count there is no bound, and the default of 10 is not applied.
        if (s.count_given && r->count > count)
            return fill(trn(u"--ip %1 holds %2 host address, more than --count %3",
                            u"--ip %1 holds %2 host addresses, more than --count %3", r->count),
                        {text, decimal(r->count), decimal(count)});
        b.scan_range = r;
    } else if (numbers_and_dots(text, true) || numbers_and_dots(text, false)) {
        // The prefix form is checked here as well, although it falls through to the prefix rule
        // two steps later; "numbers" is the whole text because there is no slash in it.
        if (auto why = octal_error(text, text)) return why;
        const auto first = four_numbers(text);
        if (!first) return std::nullopt;  // the prefix rule, on the text as typed
        // Refused before the sum below, which takes the count to be at least 1 when it works out
        // the last address.
        if (count == 0) return fill(tr(u"--ip %1 with --count 0 gives no address to try"), {text});
        if (*first + count - 1 > 0xFFFFFFFFll)
            return fill(tr(u"--ip %1 with --count %2 goes past 255.255.255.255"),
                        {text, decimal(count)});
        b.scan_range = Ipv4Range{*first, count};
    } else {
        return std::nullopt;  // the prefix rule, on the text as typed
    }
    // The count text is made to agree with the range, whatever was typed or left out. Only the two
    // branches that set scan_range come this far, so the dereference is good.
    b.texts[kScanCountBox] = decimal(b.scan_range->count);
    return std::nullopt;
}

// `text` broken into lines of at most `width` columns, each after `indent` blanks but the first.
Text wrapped(TextView text, std::size_t first_column, std::size_t indent, std::size_t width) {
    // "first_column" is where the caller's own text has already brought the line, so the first
    // word gets neither a blank nor an indent. Width is counted in UTF-16 units, and the words are
    // never split: one longer than a line stands alone and sticks out.
    Text out;
    std::size_t column = first_column;
    for (const auto& word : words(text)) {
        // True for the first word only. After a break no blank is added either, because that
        // branch writes the line end and the indent instead.
        const bool line_start = column == first_column && out.empty();
        // The 1 stands for the blank before the word. At column 70 with a width of 79, a word of 8
        // characters ends at 79 and stays; one of 9 would end at 80 and moves to the next line.
        if (!line_start && column + 1 + word.size() > width) {
            out += u"\n" + Text(indent, u' ');
            column = indent;
        } else if (!line_start) {
            out += u' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

// The width of a help line, and the column at which the descriptions start and continue.
constexpr std::size_t kHelpWidth = 79, kHelpColumn = 24;

// A row's description in `program`'s --help; nullptr where it lists none.
const char16_t* help_of(const OptionRow& row, Program program) {
    // Three cases for Windows: a row without windows_help shows the shared text, one with a text
    // shows that instead, and one whose windows_help is empty is left out of the list.
    if (program == Program::Windows && row.windows_help)
        return *row.windows_help ? row.windows_help : nullptr;
    return row.help;
}

// Gives the rows of one group in the order of the table, so the order in --help is changed by
// moving rows. A row that help_of answers with nullptr is passed over.
Text option_lines(OptionGroup group, Program program) {
    Text out;
    for (const auto& row : kOptions) {
        if (row.group != group || !help_of(row, program)) continue;
        // "left" is the option as it is listed. Untranslated, "  --lock-wait SECONDS" is 21
        // characters and gets 3 blanks to reach column 24. Above 22 characters the two blanks no
        // longer fit and the description starts on the next line.
        Text left = u"  ";
        if (row.short_name) left += Text(row.short_name) + u", ";
        left += row.name;
        if (row.value) left += u" " + tr(row.value);
        // Two blanks at least between an option and its text, which help2man goes by.
        if (left.size() + 2 > kHelpColumn)
            left += u"\n" + Text(kHelpColumn, u' ');
        else
            left += Text(kHelpColumn - left.size(), u' ');
        // Both branches above leave the line at kHelpColumn, which is why the same number serves
        // as first column and as indent.
        out += left + wrapped(tr(help_of(row, program)), kHelpColumn, kHelpColumn, kHelpWidth) +
               u"\n";
    }
    return out;
}

// Only converts: the result is ASCII because the option names and choices in the table are. The
// callers pass no null pointer, so an absent short name has to be tested before the call.
std::string ascii(const char16_t* t) {
    return to_utf8(t);
}

}  // namespace

// A view of the static table and not a copy, so it may be kept for as long as the program runs.
std::span<const OptionRow> option_table() {
    return kOptions;
}

// Builds the whole help as one text in the language of the messages. The names of values are
// filled into the usage lines through tr, as option_lines does for the rows, so that both parts
// show the same word. "program" selects the rows and the wording of the exit statuses.
Text usage_text(Program program) {
    Text out = fill(tr(u"Usage: kadmar [--batch [%1]...]\n"
                       u"  or:  kadmar --read %2... [--latest] [--format %3] [--excel]\n"),
                    {tr(u"OPTION"), tr(u"FILE"), tr(u"FORMAT")});
    out += fill(tr(u"  or:  kadmar --read %1... --into %2\n"), {tr(u"FILE"), tr(u"DB")});
    out += fill(tr(u"  or:  kadmar --read %1 [--latest] [--format %2]\n"),
                {tr(u"DB"), tr(u"FORMAT")});
    out += fill(tr(u"  or:  kadmar --read %1 --digest [--since %2] [--format jsonl]\n"),
                {tr(u"DB"), tr(u"DATE")});
    out += wrapped(tr(u"Without options, open the window. With --batch, append the report to "
                      u"Informations.txt without a window: each message of the window goes to "
                      u"standard error as one line (a message repeated for many lines once, "
                      u"with its count), \"Создан файл ...\" to standard output, and a failed "
                      u"run ends with a summary. With --read, write the runs of a report as "
                      u"records."),
                   0, 0, kHelpWidth);
    out += u"\n\n" + tr(u"Options:") + u"\n" + option_lines(G::Mode, program);
    out += u"\n" + tr(u"Options of --batch:") + u"\n" + option_lines(G::Batch, program);
    out += u"\n" + tr(u"Options of --read:") + u"\n" + option_lines(G::Read, program);
    out += u"\n" + tr(u"Other options:") + u"\n" + option_lines(G::Other, program);
    out += u"\n" + tr(u"Exit status:") + u"\n";
    // The position in the array is the exit status printed in front of the text, so the order must
    // not change. These are msgids: tr is applied only in the loop at the end.
    const char16_t* statuses[] = {
        u"every line written (--read: every run complete)",
        u"a line not written, the run ended early, the scan could not run, --fonts and the "
        u"print server did not answer in time, --open found no display or opener, or the "
        u"report was written without its lock after --lock-wait (--read: some run cut short "
        u"or not as written)",
        u"a usage error (--read: or a file that cannot be read); the window without a display",
    };
    // Status 0 reads the same for both programs; the other two are replaced, as their general
    // texts speak of a display.
    if (program == Program::Windows) {
        statuses[1] =
            u"a line not written, the run ended early, the scan could not run, --fonts and the "
            u"print server did not answer in time, --open could not open the report, or the "
            u"report was written without its lock after --lock-wait (--read: some run cut short "
            u"or not as written)";
        statuses[2] = u"a usage error (--read: or a file that cannot be read)";
    }
    // Two blanks, the digit and two blanks make 5 columns, hence the two fives. The last line gets
    // no line end: the text is a single entry of TextReply, and whoever prints that ends it.
    for (int i = 0; i < 3; ++i)
        out += u"  " + decimal(i) + u"  " + wrapped(tr(statuses[i]), 5, 5, kHelpWidth) +
               (i < 2 ? u"\n" : u"");
    return out;
}

namespace {

// Each argument into `s`: an option's value checked and handed to its row, the arguments that are
// no options kept as operands. Stops at --help and --version.
std::optional<Text> take_arguments(const std::vector<Text>& args, ParseState& s) {
    // The index also moves inside the body, when an option takes the next argument as its value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, because a value after "=" is cut off it below, while the message about an
        // unknown option still shows the argument as typed.
        Text name = args[i];
        if (name == u"--") {  // what follows is no option
            s.operands.insert(s.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              args.end());
            break;
        }
        // Only what begins with "-" is an option: a file dropped on the program, or the path a
        // shortcut adds, is not; "-" alone is --read's standard input.
        if (!name.starts_with(u"-") || name == u"-") {
            // Kept and not judged yet, since --read may come later. check_read takes the operands
            // as files, --batch refuses them and the window ignores them, save for a lone "-".
            s.operands.push_back(name);
            continue;
        }
        std::optional<Text> inline_value;
        // Only long names are split, and at the first "=": "--name=a=b" gives the value "a=b",
        // while "-o=x" is looked up whole and is unknown. "--folder=" counts as a value that is
        // present but empty.
        if (const auto eq = name.find(u'='); name.starts_with(u"--") && eq != Text::npos) {
            inline_value = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionRow* row = find_option(name);
        // The row for "--" has no setter, as the loop deals with it before any lookup. It can
        // still be found by way of "--=x", whose name is cut to "--", and calling its null setter
        // would crash.
        if (row == nullptr || row->set == nullptr)
            return fill(tr(u"unknown option: %1"), {args[i]});
        Text value;
        std::int64_t number = 0;
        if (row->kind == K::None) {
            // Tests that a value is present and not that it has text, so "--batch=" is refused as
            // well.
            if (inline_value) return fill(tr(u"%1 takes no value"), {name});
        } else {
            // The next argument is the value whatever it looks like: "--name --batch" sets the
            // name to "--batch" and does not choose a mode. A value that might be mistaken for an
            // option needs no special form.
            if (inline_value)
                value = *inline_value;
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return fill(tr(u"%1 needs a value (%2)"), {name, tr(row->value)});
            // Passing this check is the promise the setters rely on: the number lies within the
            // row's bounds and the word is one of its choices. For kinds other than Number,
            // "number" stays 0 and the setters read the text.
            if (auto why = check_value(*row, name, value, number)) return why;
        }
        // --lock-wait goes with --into as well (checked there).
        s.batch_option =
            s.batch_option || (row->group == G::Batch && Text(row->name) != u"--lock-wait");
        // --format goes with --batch too (checked there).
        s.read_option = s.read_option || (row->group == G::Read && Text(row->name) != u"--format" &&
                                          Text(row->name) != u"--output");
        // Runs after the checks, so a refused value never reaches the state. The setters that take
        // a value assign it, so the last of a repeated option counts; --read alone collects.
        row->set(s, value, number);
        // What follows is not even looked up: "--help --bogus" shows the help, while "--bogus
        // --help" stops at the unknown option first.
        if (s.cmd.kind == CommandKind::Help || s.cmd.kind == CommandKind::Version) break;
    }
    return std::nullopt;
}

// --read FILE... with its output options, or with --into.
std::optional<Text> check_read(ParseState& s) {
    // take_arguments keeps --lock-wait out of batch_option, because it is also allowed with
    // --into; it gets its own test below.
    if (s.batch || s.batch_option) return tr(u"--read takes no options of --batch");
    // This one test covers --software, --user and --capture too: check_facts has run before and
    // lets none of them through without --facts.
    if (s.cmd.batch.facts.wanted) return tr(u"--facts goes with the window or --batch");
    // --read FILE...: the files after the first are operands.
    auto& files = s.cmd.read.files;
    files.insert(files.end(), s.operands.begin(), s.operands.end());
    // Set before the remaining checks, which is harmless: on an error parse_command replaces the
    // kind with UsageError.
    s.cmd.kind = CommandKind::Read;
    if (s.lock_wait_given && !s.cmd.read.into)
        return tr(u"--lock-wait goes with --batch or --into");
    if (s.cmd.output_file && s.cmd.output_file->empty()) return tr(u"-o needs a file name");
    if (s.since && !s.digest) return tr(u"--since goes with --digest");
    if (s.digest && s.cmd.read.into) return tr(u"--digest reads a store: --read DB --digest");
    // An import writes no records, so this branch refuses what shapes them and returns before the
    // format is looked at. format_given makes even "--format jsonl" an error here, although it
    // names the default.
    if (const auto& into = s.cmd.read.into) {
        if (into->empty()) return tr(u"--into needs a database file or URI");
        if (s.cmd.output_file) return tr(u"-o goes with --read or --batch --format, not with --into");
        if (s.format_given || s.latest || s.excel)
            return tr(u"--format goes with --read alone, not with --into");
        // Looked for after the operands were added, so "-" is found both as the value of --read
        // and as a later file.
        if (std::find(files.begin(), files.end(), u"-") != files.end())
            return tr(u"--into reads files, not standard input (\"-\")");
        return std::nullopt;
    }
    // Holds the default when no --format was typed; format_given tells the two apart where that
    // matters.
    const ReadFormat f = s.cmd.read.output.format;
    if (s.digest) {
        if (s.latest || s.excel) return tr(u"--latest and --excel do not go with --digest");
        if (s.format_given && f != ReadFormat::Jsonl)
            return tr(u"--digest writes lines, or JSON Lines with --format jsonl");
        // The test above leaves jsonl as the only format that can have been typed, so its presence
        // alone decides between JSON and plain lines.
        s.cmd.read.output.digest =
            s.format_given ? ReadOutput::Digest::Jsonl : ReadOutput::Digest::Lines;
        if (s.since) {
            // A time without an offset stays without one here. The Windows program's run() adds
            // the local offset before it reads the store.
            s.cmd.read.output.since = parse_since(*s.since);
            if (!s.cmd.read.output.since)
                return fill(tr(u"--since needs a date as 2027-01-03 or a time as "
                               u"2027-01-03T09:00: %1"),
                            {*s.since});
        }
        // Returning here skips the copies of "latest" and "excel" below, which were already
        // refused together with --digest.
        return std::nullopt;
    }
    if (s.excel && f != ReadFormat::Csv && f != ReadFormat::DrivesCsv)
        return tr(u"--excel goes with --format csv or drives-csv");
    // The setters left these two in the ParseState; they enter the command only now that they are
    // known to fit the mode and the format.
    s.cmd.read.output.latest = s.latest;
    s.cmd.read.output.excel = s.excel;
    return std::nullopt;
}

// The window (no options but --help and --version), or --batch with its options.
std::optional<Text> check_batch(ParseState& s) {
    // Asked before read_option, which --into sets as well: the message there speaks of other
    // options. --digest and --since are asked about early for the same reason.
    if (s.cmd.read.into) return tr(u"--into goes with --read");
    // Counts --lock-wait as an option of --batch again, now that --read is ruled out. Without this
    // the window would accept it without a word.
    s.batch_option = s.batch_option || s.lock_wait_given;
    const auto& operands = s.operands;
    // A lone "-" was kept as an operand because it means standard input to --read. Here it means
    // nothing, and it is refused even for the window, which ignores other operands.
    if (std::find(operands.begin(), operands.end(), u"-") != operands.end())
        return fill(tr(u"unknown option: %1"), {u"-"});
    if (s.digest || s.since) return tr(u"--digest and --since go with --read");
    if (s.read_option) return tr(u"--latest and --excel go with --read");
    if (s.format_given) {
        if (!s.batch) return tr(u"--format goes with --read, or jsonl and csv with --batch");
        // This run's record, as --read would give it, instead of a line in the shared file.
        const ReadFormat f = s.cmd.read.output.format;
        if (f != ReadFormat::Jsonl && f != ReadFormat::Csv)
            return tr(u"--batch --format needs jsonl or csv");
        // With a format the record takes the place of the line in the report, which leaves these
        // two options without a file to act on.
        if (s.cmd.batch.open || s.cmd.batch.tell)
            return tr(u"--batch --format writes no file to open or tell of");
        // Has to be set before the test of --output just below, which uses it to tell a record,
        // which may go to a file of its own, from the report, which may not be replaced.
        s.cmd.batch.record_format = f;
    }
    // The report is only ever appended to, never replaced.
    if (s.cmd.output_file && !s.cmd.batch.record_format)
        return tr(u"-o goes with --read or --batch --format, not with the report");
    if (s.cmd.output_file && s.cmd.output_file->empty()) return tr(u"-o needs a file name");
    // Without --batch the kind keeps its starting value. Operands are let through on purpose here,
    // for a shortcut or a dropped file can add one; --facts is allowed too, as its group is not
    // that of --batch.
    if (!s.batch) {
        if (s.batch_option) return tr(u"options other than --help and --version need --batch");
        return std::nullopt;  // the window, whatever else it was handed
    }
    if (!operands.empty()) return fill(tr(u"unexpected argument: %1"), {operands.front()});
    // Comes after the checks of the mode, since it also changes the state: it sets the range and
    // rewrites the count.
    if (auto why = check_scan_input(s)) return why;
    if (s.cmd.batch.names && !s.cmd.batch.scan) return tr(u"--names goes with --scan");
    s.cmd.kind = CommandKind::Batch;
    return std::nullopt;
}

// --facts and the options that go with it, in any mode that takes them.
std::optional<Text> check_facts(const ParseState& s) {
    // Runs once the whole command line is read, so "--software --facts" is as good as the other
    // order. It is called before the checks of either mode, and its messages therefore come first.
    const FactsOptions& facts = s.cmd.batch.facts;
    if ((facts.software || facts.user) && !facts.wanted)
        return tr(u"--software and --user go with --facts");
    if ((facts.capture || facts.unmasked) && !facts.wanted)
        return tr(u"--capture goes with --facts");
    if (facts.unmasked && !facts.capture) return tr(u"--capture-unmasked goes with --capture");
    // A value can be present and still empty, as in "--capture=", so the presence tested above
    // does not make it a folder name.
    if (facts.capture && facts.capture->empty()) return tr(u"--capture needs a folder");
    return std::nullopt;
}

}  // namespace

// Always gives back a command and never reports by itself: an error comes as the kind UsageError
// with its text, which text_reply turns into the lines to print. The current folder is passed in
// and set before the arguments are read, so it is only the default that --folder replaces.
Command parse_command(const std::vector<Text>& args, const Text& current_folder) {
    ParseState s;
    s.cmd.batch.folder = current_folder;
    std::optional<Text> why = take_arguments(args, s);
    // --help and --version answer at once, without any check of the options before them:
    // "--software --help" shows the help although --software alone would be an error.
    if (!why && (s.cmd.kind == CommandKind::Help || s.cmd.kind == CommandKind::Version))
        return s.cmd;
    // Presence is not enough here: "--readers=" has a value that is empty, names no group and is
    // refused in the same way.
    if (!why && s.cmd.root_step_readers && (!s.cmd.root_step || s.cmd.root_step_readers->empty()))
        why = tr(u"--readers goes with --root-step and names a group");
    if (!why && s.cmd.root_step) {
        if (s.batch || s.read || s.batch_option || s.read_option || s.cmd.batch.facts.wanted ||
            !s.operands.empty() || s.cmd.root_step->empty())
            why = tr(u"--root-step takes a folder and no other option");
        else
            s.cmd.kind = CommandKind::RootStep;
        if (!why) return s.cmd;
    }
    // Each step runs only while there is no error, so the user sees the first one found and the
    // later checks may rely on the earlier ones.
    if (!why) why = check_facts(s);
    if (!why) why = s.read ? check_read(s) : check_batch(s);
    if (why) {
        // Overwrites a kind that check_read may already have set, so a command with an error is
        // never run as the mode it asked for.
        s.cmd.kind = CommandKind::UsageError;
        s.cmd.error = std::move(*why);
    }
    return s.cmd;
}

// Answers the commands that are done once their text is printed, with the lines for each stream
// and the exit status. nullopt means that there is real work to do, and the caller goes on to it.
std::optional<TextReply> text_reply(const Command& cmd, TextView version) {
    switch (cmd.kind) {
        case CommandKind::Help:
            return TextReply{{usage_text()}, {}, kExitOk};
        case CommandKind::Version:
            return TextReply{{u"kadmar " + Text(version)}, {}, kExitOk};
        case CommandKind::UsageError:
            return TextReply{
                {}, {u"kadmar: " + cmd.error, tr(u"Try 'kadmar --help'.")}, kExitUsage};
        // The other kinds are written out and not left to a default, so that a compiler can warn
        // when a new kind is added and not handled here.
        case CommandKind::Window:
        case CommandKind::Batch:
        case CommandKind::Read:
        case CommandKind::RootStep:
            break;
    }
    return std::nullopt;
}

// Builds the script from three texts gathered in one pass over the table: "all", the words offered
// as options; "with_value", a case pattern of the form "--read | --root-step | --readers"; and
// "cases", what to offer as the value of an option.
std::string bash_completion() {
    std::string with_value, all, cases;
    for (const auto& row : kOptions) {
        for (const char16_t* n : {row.short_name, row.name})
            if (n) all += (all.empty() ? "" : " ") + ascii(n);
        // What follows concerns values only; a plain switch is finished once its name is in the
        // list of words.
        if (!row.value) continue;
        with_value += (with_value.empty() ? "" : " | ") + ascii(row.name);
        switch (row.completion) {
            // No case is written, so the script returns with nothing to offer: it knows that a
            // value is due but cannot guess a name or a number.
            case C::None:
                break;
            case C::Folders:
                // "compopt -o filenames" makes bash treat the results as paths, with a slash after
                // a folder and special characters quoted; its error output is dropped where it
                // cannot be used. The "--" before the current word keeps one that begins with "-"
                // from being read as an option of compgen.
                cases +=
                    "                        " + ascii(row.name) +
                    ")\n"
                    "                            compopt -o filenames 2>/dev/null\n"
                    "                            mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
                    "                            ;;\n";
                break;
            case C::Files:
                cases +=
                    "                        " + ascii(row.name) +
                    ")\n"
                    "                            compopt -o filenames 2>/dev/null\n"
                    "                            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
                    "                            ;;\n";
                break;
            case C::Choices:
                // The choices can go in unchanged, as the table separates them with blanks and
                // compgen -W splits its list in the same way.
                cases += "                        " + ascii(row.name) +
                         ")\n"
                         "                            mapfile -t COMPREPLY < <(compgen -W '" +
                         ascii(row.choices) +
                         "' -- \"$cur\")\n"
                         "                            ;;\n";
                break;
        }
    }
    // The loop in the script follows the rules of take_arguments. For "--folder" with the cursor
    // on the next word, i + 1 equals COMP_CWORD and folders are offered. For "--name -- --s", the
    // "--" is passed over as the value of --name, and the options are offered for the third word.
    return "# bash completion for kadmar                                      -*- shell-script "
           "-*-\n"
           "# Made from the program's option table when it is built.\n"
           "\n"
           "_kadmar() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} i\n"
           "    COMPREPLY=()\n"
           "    # Words before the cursor: after \"--\" nothing is an option, and an option's "
           "value\n"
           "    # (which may itself be \"--\") is passed over.\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "            " +
           with_value +
           ")\n"
           "                if ((i + 1 == COMP_CWORD)); then\n"
           "                    case ${COMP_WORDS[i]} in\n" +
           cases +
           "                    esac\n"
           "                    return 0\n"
           "                fi\n"
           "                ((i++))\n"
           "                ;;\n"
           "            --) return 0 ;;\n"
           "        esac\n"
           "    done\n"
           "    mapfile -t COMPREPLY < <(compgen -W '" +
           all +
           "' -- \"$cur\")\n"
           "}\n"
           "complete -F _kadmar kadmar\n";
}

// Uses the general help texts without tr, so the script does not depend on the language in use
// when it is made.
std::string zsh_completion() {
    // _arguments entries: the description in brackets, then the value's message and action.
    auto quoted = [](const std::string& t) {
        // Two layers of quoting: each entry stands in single quotes in the script, where an
        // apostrophe must close, escape and reopen them, so "machine's" becomes "machine'\''s";
        // and brackets and colons separate the fields of an entry, so within a text they get a
        // backslash.
        std::string out;
        for (const char c : t) {
            if (c == '\'')
                out += "'\\''";
            else if (c == '[' || c == ']' || c == ':')
                out += std::string("\\") + c;
            else
                out += c;
        }
        return out;
    };
    std::string entries;
    for (const auto& row : kOptions) {
        // Left out because "--" is no option to complete; the -S given to _arguments below ends
        // the options there.
        if (ascii(row.name) == "--") continue;
        const std::string help = quoted(to_utf8(row.help));
        auto entry = [&](const char16_t* n) {
            std::string s = ascii(n);
            // The "=" tells _arguments that the value may follow it or be the next word, as
            // take_arguments accepts for long names. A short name gets none, since "-o=x" is not
            // split there.
            if (row.value && ascii(n).starts_with("--")) s += "=";
            s += "[" + help + "]";
            if (row.value) {
                // The second field is the message shown while the value is typed; the action after
                // the last colon says what to offer. For --folder the entry ends in ":DIR:_files
                // -/".
                s += ":" + quoted(to_utf8(row.value)) + ":";
                switch (row.completion) {
                    case C::None:
                        // An action of a single blank shows the message and offers nothing, which
                        // suits free text and numbers.
                        s += " ";
                        break;
                    case C::Folders:
                        s += "_files -/";
                        break;
                    case C::Files:
                        s += "_files";
                        break;
                    case C::Choices:
                        // Words in parentheses are offered as they stand, split at the blanks of
                        // the table's list.
                        s += "(" + ascii(row.choices) + ")";
                        break;
                }
            }
            return "    '" + s + "' \\\n";
        };
        // A short name becomes an entry of its own with the same description.
        if (row.short_name) entries += entry(row.short_name);
        entries += entry(row.name);
    }
    // Each entry ends in a backslash and a line end to continue the command, so the last line,
    // which takes the operands, must stay last and close it without one.
    return "#compdef kadmar\n"
           "# zsh completion for kadmar, made from the program's option table when it is built.\n"
           "\n"
           "_arguments -S \\\n" +
           entries + "    '*::argument: '\n";
}

}  // namespace kadmar
