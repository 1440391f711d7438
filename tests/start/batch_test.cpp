/*
 * Takes the command line from its words to what a user sees: parse_command turns an argument list
 * into a Command, and run_batch turns the batch options in it into a report in the FakeHost's
 * files, lines handed to a sink and an exit status. The facts come from test::fixed_sources(), in
 * which a test replaces single readers before the run to bring about one condition. Where a test
 * loops over runs, host and sink are built anew inside the loop, so no file, note or message
 * carries over between cases. The message language is shared by the whole process, so the test
 * that switches it puts English back for those that follow.
 */
#include "start/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "base/messages.h"
#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/support/gate.h"
#include "tests/support/machines.h"
#include "tests/support/sources.h"

namespace kadmar {
namespace {

using test::FakeHost;

// Lets a table row list its arguments as plain u"" literals. The iterator pair builds one Text
// from each pointer, in order, so a null pointer must not be passed.
std::vector<Text> args(std::initializer_list<const char16_t*> a) {
    return {a.begin(), a.end()};
}

// The rows matter most where two rules meet. --help and --version win over an otherwise complete
// --batch or --read; an option that needs a value takes the next word even when that word is "--";
// after "--" every word is an operand. Numbers are judged by value and not by length, so
// 0000000000000000000000086400 passes as 86400 while 000086401 is one past the top.
TEST(BatchCommand, Kinds) {
    struct Case {
        std::vector<Text> args;
        CommandKind kind;
    } cases[] = {
        {{}, CommandKind::Window},
        {args({u"--batch"}), CommandKind::Batch},
        {args({u"--help"}), CommandKind::Help},
        {args({u"-h"}), CommandKind::Help},
        {args({u"--batch", u"--version"}), CommandKind::Version},
        {args({u"-V"}), CommandKind::Version},
        {args({u"--help=x"}), CommandKind::UsageError},
        {args({u"--help="}), CommandKind::UsageError},
        {args({u"--version=x"}), CommandKind::UsageError},
        {args({u"--"}), CommandKind::Window},  // -- ends the options; none came
        {args({u"--batch", u"--"}), CommandKind::Batch},
        {args({u"--", u"--batch"}), CommandKind::Window},  // an operand, not an option
        {args({u"--batch", u"--", u"x"}), CommandKind::UsageError},
        {args({u"--batch", u"x"}), CommandKind::UsageError},
        {args({u"--batch", u"--name", u"--"}), CommandKind::Batch},  // a value, taken as it is
        {args({u"--name", u"x"}), CommandKind::UsageError},          // batch options need --batch
        {args({u"--batch", u"--bogus"}), CommandKind::UsageError},
        {args({u"--batch", u"--name"}), CommandKind::UsageError},  // value missing
        {args({u"--batch", u"--scan=1"}), CommandKind::UsageError},
        {args({u"--batch=yes"}), CommandKind::UsageError},
        {args({u"--batch", u"--inn", u"12a"}), CommandKind::UsageError},
        {args({u"--batch", u"--kpp", u" 1"}), CommandKind::UsageError},
        {args({u"--batch", u"--count", u"-1"}), CommandKind::UsageError},
        {args({u"--batch", u"--count=1.5"}), CommandKind::UsageError},
        {args({u"--batch", u"--inn", u"１２"}), CommandKind::UsageError},  // full-width digits
        {args({u"--batch", u"--scan-parallel", u"0"}), CommandKind::UsageError},
        {args({u"--batch", u"--scan-parallel", u"65537"}), CommandKind::UsageError},
        {args({u"--batch", u"--scan-parallel", u"99999999999"}), CommandKind::UsageError},
        {args({u"--batch", u"--scan-parallel", u"1"}), CommandKind::Batch},
        {args({u"--batch", u"--count", u"99999999999"}), CommandKind::UsageError},
        {args({u"--batch", u"--count", u"2147483648"}), CommandKind::UsageError},
        {args({u"--batch", u"--count", u"2147483647"}), CommandKind::Batch},
        {args({u"--batch", u"--count=0002147483647"}), CommandKind::Batch},  // leading zeros
        {args({u"--batch", u"--count", u"0"}), CommandKind::Batch},
        // Only what begins with "-" is an option: a dropped file or a shortcut's path opens the
        // window.
        {args({u"/tmp/report.txt"}), CommandKind::Window},
        {args({u"C:\\Users\\Анна\\отчёт 1.txt", u"second"}), CommandKind::Window},
        {args({u"/tmp/report.txt", u"--name", u"x"}), CommandKind::UsageError},
        {args({u"-"}), CommandKind::UsageError},
        {args({u"--batch", u"/tmp/report.txt"}), CommandKind::UsageError},  // a stray word
        {args({u"--batch", u"--lock-wait", u"0"}), CommandKind::Batch},
        {args({u"--batch", u"--lock-wait=86400"}), CommandKind::Batch},
        {args({u"--batch", u"--lock-wait", u"86401"}), CommandKind::UsageError},
        {args({u"--batch", u"--lock-wait", u"-1"}), CommandKind::UsageError},
        {args({u"--batch", u"--lock-wait", u"1.5"}), CommandKind::UsageError},
        {args({u"--batch", u"--lock-wait", u""}), CommandKind::UsageError},
        {args({u"--batch", u"--lock-wait"}), CommandKind::UsageError},
        {args({u"--batch", u"--spread", u"0"}), CommandKind::Batch},
        {args({u"--batch", u"--spread=86400"}), CommandKind::Batch},
        {args({u"--batch", u"--spread", u"86401"}), CommandKind::UsageError},
        {args({u"--batch", u"--spread", u"2.5"}), CommandKind::UsageError},
        {args({u"--batch", u"--spread"}), CommandKind::UsageError},
        {args({u"--spread", u"60"}), CommandKind::UsageError},  // without --batch
        // Every number takes leading zeros, as --count does.
        {args({u"--batch", u"--lock-wait", u"000005"}), CommandKind::Batch},
        {args({u"--batch", u"--lock-wait", u"0000000000000000000000086400"}), CommandKind::Batch},
        {args({u"--batch", u"--lock-wait", u"000086401"}), CommandKind::UsageError},
        {args({u"--batch", u"--spread", u"000060"}), CommandKind::Batch},
        {args({u"--batch", u"--scan-parallel", u"00065536"}), CommandKind::Batch},
        {args({u"--batch", u"--scan-parallel", u"0000"}), CommandKind::UsageError},
        {args({u"--batch", u"--count", u""}), CommandKind::Batch},  // the box left empty
        {args({u"--batch", u"--inn", u""}), CommandKind::Batch},    // empty: the box left empty
        {args({u"--batch", u"--tel", u"+7 (495) abc"}), CommandKind::Batch},
        {args({u"--read", u"Informations.txt"}), CommandKind::Read},
        {args({u"--read=-", u"--format=drives-csv"}), CommandKind::Read},
        {args({u"--format", u"csv", u"--read", u"-"}), CommandKind::Read},
        {args({u"--read"}), CommandKind::UsageError},  // the file missing
        {args({u"--read", u"f", u"--format"}), CommandKind::UsageError},
        {args({u"--read", u"f", u"--format", u"xml"}), CommandKind::UsageError},
        {args({u"--format", u"csv"}), CommandKind::UsageError},  // without --read
        {args({u"--batch", u"--format", u"drives-csv"}), CommandKind::UsageError},
        {args({u"--batch", u"--read", u"f"}), CommandKind::UsageError},
        {args({u"--read", u"f", u"--name", u"x"}), CommandKind::UsageError},
        {args({u"--read", u"f", u"--help"}), CommandKind::Help},
        {args({u"--read", u"f", u"--into", u"s.db"}), CommandKind::Read},
        {args({u"--read", u"f", u"g", u"--into=postgresql:///inv", u"h"}), CommandKind::Read},
        {args({u"--read", u"f", u"g"}), CommandKind::Read},  // several files, read in turn
        {args({u"--read", u"-", u"--into", u"s.db"}), CommandKind::UsageError},
        {args({u"--read", u"f", u"-", u"--into", u"s.db"}), CommandKind::UsageError},
        {args({u"--read", u"f", u"-"}), CommandKind::Read},  // standard input among them
        {args({u"--read", u"f", u"--into"}), CommandKind::UsageError},
        {args({u"--read", u"f", u"--into="}), CommandKind::UsageError},
        {args({u"--into", u"s.db"}), CommandKind::UsageError},  // without --read
        {args({u"--batch", u"--into", u"s.db"}), CommandKind::UsageError},
        {args({u"--read", u"f", u"--format", u"csv", u"--into", u"s.db"}), CommandKind::UsageError},
    };
    for (const auto& c : cases) {
        // The second argument is the current folder. It is handed in, so the result does not hang
        // on where the test program was started.
        const Command cmd = parse_command(c.args, u"/cwd");
        // The first row has no arguments, and back() on an empty vector is undefined, hence the
        // check before the last word is named.
        EXPECT_EQ(cmd.kind, c.kind) << (c.args.empty() ? "" : test::utf8(c.args.back()));
        // Comparing two truth values holds the rule in both directions: a usage error comes with a
        // text, and every other kind comes with none. For "--batch x" both sides are true, for
        // "--batch" alone both are false.
        EXPECT_EQ(cmd.kind == CommandKind::UsageError, !cmd.error.empty());
    }
}

TEST(BatchCommand, IntoTakesEveryFileInOrder) {
    const Command cmd = parse_command(
        args({u"--read", u"a.txt", u"b.txt", u"--into", u"s.db", u"--", u"-c"}), u"/cwd");
    ASSERT_EQ(cmd.kind, CommandKind::Read);
    // The words after --read and those after "--" end up in one list in the order typed. The value
    // of --into is not among them, and "-c" is a file name here because the options had already
    // ended.
    EXPECT_EQ(cmd.read.files, (std::vector<Text>{u"a.txt", u"b.txt", u"-c"}));
    EXPECT_EQ(cmd.read.into, u"s.db");
}

TEST(BatchCommand, ValuesReachTheirBoxes) {
    // Values are given in both spellings, as "--inn=7701" and as "--kpp 0", and the name holds
    // "--x" after a space, which must stay part of the value and not start an option.
    const Command cmd = parse_command(args({u"--batch",     u"--folder",
                                            u"/tmp/r",      u"--name",
                                            u"ООО --x",     u"--inn=7701",
                                            u"--kpp",       u"0",
                                            u"--tel",       u"",
                                            u"--address",   u"ул. Мира",
                                            u"--ip",        u"10.0.0.",
                                            u"--count",     u"20",
                                            u"--scan",      u"--fonts",
                                            u"--open",      u"--tell",
                                            u"--stamp",     u"--scan-parallel=008",
                                            u"--lock-wait", u"0005",
                                            u"--spread",    u"120"}),
                                      u"/cwd");
    ASSERT_EQ(cmd.kind, CommandKind::Batch);
    const BatchOptions& b = cmd.batch;
    EXPECT_EQ(b.folder, u"/tmp/r");
    EXPECT_EQ(b.texts.at(Control::Текст1), u"ООО --x");
    EXPECT_EQ(b.texts.at(Control::ИНН), u"7701");
    EXPECT_EQ(b.texts.at(Control::КПП), u"0");
    // at() throws for a key that is not there, so this also holds that an empty --tel still makes
    // an entry, with an empty text, and is not dropped as if the option had not been given.
    EXPECT_EQ(b.texts.at(Control::Тел), u"");
    EXPECT_EQ(b.texts.at(Control::ADRR), u"ул. Мира");
    // The prefix keeps its trailing dot. Parsing leaves the text as typed, and the addresses are
    // made from it later, by the scan.
    EXPECT_EQ(b.texts.at(Control::IP), u"10.0.0.");
    EXPECT_EQ(b.texts.at(Control::IP_END), u"20");
    // The five switches are checked in one condition, so a failure says that one of them is off
    // but not which.
    EXPECT_TRUE(b.scan && b.fonts && b.open && b.tell && b.stamp);
    EXPECT_FALSE(parse_command(args({u"--batch"}), u"/cwd").batch.stamp);
    // "008" is read as decimal 8. A parser that guessed the base from the leading zero would take
    // it for octal, where the digit 8 does not exist. The parts of an --ip address do follow the
    // octal rule, see ScanRangesTryTheirAddresses.
    EXPECT_EQ(b.scan_parallel, 8);
    EXPECT_EQ(b.lock_wait, std::chrono::seconds(5));
    EXPECT_EQ(b.spread, std::chrono::seconds(120));
    // The bare --batch runs from here on pin the defaults: no spread, the folder passed in as the
    // current one, and a lock wait of 30 seconds. A script that gives none of these options
    // depends on them.
    EXPECT_EQ(parse_command(args({u"--batch"}), u"/cwd").batch.spread, std::chrono::seconds(0));
    EXPECT_EQ(parse_command(args({u"--batch"}), u"/cwd").batch.folder, u"/cwd");
    EXPECT_EQ(parse_command(args({u"--batch", u"--name", u"--"}), u"/cwd")
                  .batch.texts.at(Control::Текст1),
              u"--");
    EXPECT_EQ(parse_command(args({u"--batch"}), u"/cwd").batch.lock_wait, std::chrono::seconds(30));
}

TEST(BatchCommand, UsageText) {
    const Text usage = usage_text();
    // Each program puts one line end after the text: a line end of its own would be a blank line.
    EXPECT_FALSE(usage.ends_with(u"\n"));
    // Only the spelling of these options is looked for, so the explanations beside them can be
    // reworded without touching the test.
    for (const char16_t* opt : {u"-h, --help", u"-V, --version", u"--batch", u"--folder DIR"})
        EXPECT_NE(usage.find(opt), Text::npos) << test::utf8(opt);
}

TEST(BatchCommand, ReadTakesItsFileAndFormat) {
    struct Case {
        std::vector<Text> args;
        std::vector<Text> files;
        ReadFormat format;
        // Rows that leave this out expect the switch to be off. One of them has "--latest" after
        // "--", where it has to arrive as a file name and must not set the switch.
        bool latest = false;
    } cases[] = {
        {args({u"--read", u"/tmp/a b.txt"}), {u"/tmp/a b.txt"}, ReadFormat::Jsonl},
        {args({u"--read", u"-", u"--format", u"csv"}), {u"-"}, ReadFormat::Csv},
        {args({u"--format=jsonl", u"--read=x"}), {u"x"}, ReadFormat::Jsonl},
        {args({u"--read", u"--format"}), {u"--format"}, ReadFormat::Jsonl},  // a file so named
        {args({u"--read", u"a", u"b", u"--latest", u"c", u"--format", u"html"}),
         {u"a", u"b", u"c"},
         ReadFormat::Html,
         true},
        {args({u"--read", u"a", u"--", u"-b", u"--latest"}),
         {u"a", u"-b", u"--latest"},
         ReadFormat::Jsonl},
        {args({u"--read", u"a", u"-", u"b"}), {u"a", u"-", u"b"}, ReadFormat::Jsonl},
    };
    for (const auto& c : cases) {
        const Command cmd = parse_command(c.args, u"/cwd");
        // Stops the test on a wrong kind, because the files and the format of a rejected command
        // would say nothing. Every row has at least one argument, so back() needs no check here.
        ASSERT_EQ(cmd.kind, CommandKind::Read) << test::utf8(c.args.back());
        EXPECT_EQ(cmd.read.files, c.files);
        EXPECT_EQ(cmd.read.output.format, c.format);
        EXPECT_EQ(cmd.read.output.latest, c.latest);
    }
    // --latest belongs to --read and is refused alone, and being a plain switch it is refused with
    // a value as well.
    EXPECT_EQ(parse_command(args({u"--latest"}), u"/cwd").kind, CommandKind::UsageError);
    EXPECT_EQ(parse_command(args({u"--read", u"a", u"--latest=1"}), u"/cwd").kind,
              CommandKind::UsageError);
}

// Gathers the lines of a run by stream, in the order they were said. The function from sink()
// holds a pointer to this object, so the object must outlive every run that was given the sink,
// and a copy made later would not receive the lines.
struct Captured {
    std::vector<Text> out, err;
    LineSink sink() {
        return
            [this](const Text& line, bool to_stdout) { (to_stdout ? out : err).push_back(line); };
    }
};

TEST(BatchCommand, TextRepliesAndTheirStreams) {
    struct Case {
        std::vector<Text> args;
        // Empty for the commands that open the window or run the batch: they have no ready text,
        // and the caller has to go on with the work itself.
        std::optional<TextReply> reply;
    } cases[] = {
        {{u"--help"}, TextReply{{usage_text()}, {}, kExitOk}},
        {{u"--version"}, TextReply{{u"kadmar 9.9"}, {}, kExitOk}},
        {{u"--name", u"x"},
         TextReply{{},
                   {u"kadmar: options other than --help and --version need --batch",
                    u"Try 'kadmar --help'."},
                   kExitUsage}},
        {{}, std::nullopt},
        {{u"/tmp/report.txt"}, std::nullopt},
        {{u"--batch"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = text_reply(parse_command(c.args, u"/cwd"), u"9.9");
        // Checked before anything is read, since both optionals are dereferenced below. Once the
        // two agree, the test of got alone is enough to know that the expected reply is there too.
        ASSERT_EQ(got.has_value(), c.reply.has_value());
        if (!got) continue;
        EXPECT_EQ(got->out, c.reply->out);
        EXPECT_EQ(got->err, c.reply->err);
        EXPECT_EQ(got->status, c.reply->status);
    }
}

TEST(BatchRun, ExitStatusAndWhereMessagesGo) {
    // The lines of a whole run on the fixed machine: one failure message each when unwritable.
    FakeHost counting;
    BatchOptions plain;
    plain.folder = u"/r";
    // A first run that succeeds gives the number of lines to expect from the failing one, so the
    // test does not carry a fixed number that changes with the report. What it prints is of no
    // interest, hence the sink that drops each line.
    run_batch(
        plain, counting, [](const Text&, bool) {}, test::fixed_sources());
    const Text written = counting.files[u"/r/Informations.txt"];
    // Each line of the report ends in one "\r\n", so counting '\n' counts lines. The cases below
    // also set a name and --tell, which leave the count alone: the name changes what a line says
    // and the tell adds nothing to the file.
    const auto lines = static_cast<std::size_t>(std::count(written.begin(), written.end(), u'\n'));
    // Guards the comparison further down: with an empty report the expected messages would be
    // built from a count of 0 and prove nothing.
    ASSERT_GT(lines, 10u);
    struct Case {
        const char* name;
        Text folder;
        bool version_ok;
        int status;
        std::size_t err_lines;
    } cases[] = {
        {"all written", u"/r", true, kExitOk, 0},
        // the failure once with its count, then "not created", then the sum of the failed lines
        {"unwritable", u"/readonly/r", true, kExitIncomplete, 3},
        {"ended early", u"/r", false, kExitIncomplete, 2},  // the version message and a note
    };
    for (const auto& c : cases) {
        FakeHost host;
        Captured cap;
        BatchOptions o;
        o.folder = c.folder;
        o.tell = true;
        o.texts[Control::Текст1] = u"Имя";
        ReportSources sources = test::fixed_sources();
        // With no version facts the report ends early. The folder is writable, so the unfinished
        // report alone has to bring the status to kExitIncomplete.
        if (!c.version_ok) sources.sys_info.version = [] { return std::optional<VersionFacts>(); };
        EXPECT_EQ(run_batch(o, host, cap.sink(), sources), c.status) << c.name;
        EXPECT_EQ(cap.err.size(), c.err_lines) << c.name;
        if (c.folder.starts_with(u"/readonly")) {
            // The writer gives one message for each lost line and the batch output folds equal
            // ones together, so the first line and the closing sum must quote the same number. The
            // folder was given without a final slash, and the path in the message has one put in.
            EXPECT_EQ(cap.err.front(),
                      u"Запись в файл : /readonly/r/Informations.txt  не удачно (" +
                          decimal(static_cast<std::uint64_t>(lines)) + u" times)");
            EXPECT_EQ(cap.err.back(), u"kadmar: " + decimal(static_cast<std::uint64_t>(lines)) +
                                          u" lines not written to /readonly/r/Informations.txt: "
                                          u"Permission denied");
        }
        if (c.status == kExitOk) {
            // The news that the file was created is the answer a script may want to read, so it
            // goes to standard output, while failures go to standard error.
            EXPECT_EQ(cap.out, std::vector<Text>{u"Создан файл /r/Informations.txt"});
            EXPECT_NE(host.files[u"/r/Informations.txt"].find(u" Наименование Имя\r\n"),
                      Text::npos);
        }
    }
}

// The status depends on whether there was anything to scan. With a count of 0 the missing right to
// send requests does no harm and the run is complete; with a count of 3 the same lack makes it
// incomplete. In none of the cases may the scan's trouble cost the rest of the report.
TEST(BatchRun, AScanThatCouldNotRunIsExitOne) {
    struct Case {
        const char* what;
        bool echo;  // a way of sending echo requests
        bool sockets_start;
        const char16_t* count;
        int status;
    } cases[] = {
        {"scanned", true, true, u"3", kExitOk},
        {"no right to send echo requests", false, true, u"3", kExitIncomplete},
        {"the sockets do not start", true, false, u"3", kExitIncomplete},
        {"nothing to try", false, true, u"0", kExitOk},
    };
    for (const auto& c : cases) {
        FakeHost host;
        Captured cap;
        BatchOptions o;
        o.folder = u"/r";
        o.scan = true;
        o.texts[Control::IP] = u"10.0.0.";
        o.texts[Control::IP_END] = c.count;
        test::FakeEcho echo;
        ReportSources sources = test::fixed_sources();
        // The run takes ownership of the EchoRef and destroys it, while the FakeEcho it refers to
        // stays with the test. That is how the tests below can still read what was asked once the
        // run is over.
        if (c.echo) sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
        // A SocketsStartup with nothing filled in is the answer for sockets that did not start.
        if (!c.sockets_start) sources.sockets.startup = [] { return SocketsStartup{}; };
        EXPECT_EQ(run_batch(o, host, cap.sink(), sources), c.status) << c.what;
        // The report is whole either way.
        EXPECT_NE(host.files[u"/r/Informations.txt"].find(u" ====="), Text::npos) << c.what;
    }
}

TEST(BatchRun, TheLockWaitReachesTheReport) {
    FakeHost host;
    Captured cap;
    BatchOptions o;
    o.folder = u"/r";
    o.lock_wait = std::chrono::seconds(2);
    run_batch(o, host, cap.sink(), test::fixed_sources());
    // The list has a single entry because a run locks the file once, for its one append. The wait
    // is recorded in milliseconds, and the comparison turns 2 s into 2000 ms.
    EXPECT_EQ(host.lock_waits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)});
}

TEST(BatchRun, OneFailedLineIsSaidInTheSingular) {
    FakeHost host;
    Captured cap;
    BatchOptions o;
    o.folder = u"/r";
    ReportSources sources = test::fixed_sources();
    // Only the drive line fails: its folder is fine, the host cannot put that one text in the
    // report's code page (a write that fails loses the whole run, see below).
    struct OneBadLine : FakeHost {
        // An empty result is how encode() reports a line the code page cannot hold. This override
        // answers so for the drive line and passes the others on, so that one line drops out while
        // the run is gathered and the append still succeeds for the rest.
        std::string encode(TextView line) override {
            return line.starts_with(u" Диск: ") ? std::string() : FakeHost::encode(line);
        }
    } one_bad;
    EXPECT_EQ(run_batch(o, one_bad, cap.sink(), sources), kExitIncomplete);
    ASSERT_EQ(cap.err.size(), 2u);
    EXPECT_EQ(cap.err.front(), u"Запись в файл : /r/Informations.txt  не удачно");  // no count
    EXPECT_EQ(cap.err.back(),
              u"kadmar: 1 line not written to /r/Informations.txt: Not representable in the "
              u"report's code page");
    // The run is there without that line.
    EXPECT_EQ(one_bad.files[u"/r/Informations.txt"].find(u" Диск: "), Text::npos);
    // Text from another part of the report has to be in the file, which sets this apart from a
    // failed append, where nothing of the run is kept.
    EXPECT_NE(one_bad.files[u"/r/Informations.txt"].find(u" ====="), Text::npos);
}

TEST(BatchRun, AFailedWriteLosesTheWholeRunAndSaysHowManyLines) {
    Captured cap;
    BatchOptions o;
    o.folder = u"/r";
    struct FullDisk : FakeHost {
        // Counts the line ends in the bytes it was handed, so the expected number comes from the
        // very append that fails. It never calls FakeHost::append, so no file appears in the host,
        // as the check for empty files below requires.
        Written append(const Text&, std::string_view bytes) override {
            lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
            return {false, u"No space left on device"};
        }
        int lines = 0;
    } full;
    EXPECT_EQ(run_batch(o, full, cap.sink(), test::fixed_sources()), kExitIncomplete);
    // A run that handed over nothing would leave the count at 0 and make the messages below
    // meaningless.
    ASSERT_GT(full.lines, 20);
    EXPECT_TRUE(full.files.empty());
    // The message of every line (said once, with its count), then the sum.
    ASSERT_EQ(cap.err.size(), 2u);
    EXPECT_TRUE(cap.err.front().starts_with(u"Запись в файл : /r/Informations.txt  не удачно ("))
        << test::utf8(cap.err.front());
    EXPECT_NE(cap.err.front().find(decimal(static_cast<std::int64_t>(full.lines))), Text::npos)
        << test::utf8(cap.err.front());
    EXPECT_EQ(cap.err.back(), u"kadmar: " + decimal(static_cast<std::int64_t>(full.lines)) +
                                  u" lines not written to /r/Informations.txt: No space left on "
                                  u"device");
}

// Past the lock's wait the run writes anyway, says so, and its status says the record may be
// mixed with another's; a file that takes no lock at all is written as before.
TEST(BatchRun, WrittenWithoutTheLockAfterTheWaitIsExitOne) {
    using State = LockResult::State;
    struct Case {
        State lock;
        int status;
    } const cases[] = {
        {State::Held, kExitOk},
        {State::TimedOut, kExitIncomplete},
        {State::Unlockable, kExitOk},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.lock_state = c.lock;
        Captured cap;
        BatchOptions o;
        o.folder = u"/r";
        o.lock_wait = std::chrono::seconds(2);
        EXPECT_EQ(run_batch(o, host, cap.sink(), test::fixed_sources()), c.status)
            << static_cast<int>(c.lock);
        EXPECT_NE(host.files[u"/r/Informations.txt"].find(u" ====="), Text::npos);
        // The notes do not follow the status. A file that takes no lock still ends with kExitOk
        // but is noted, as is the wait that ran out; only a run that held the lock has nothing to
        // say.
        EXPECT_EQ(host.notes.size(), c.lock == State::Held ? 0u : 1u);
    }
}

// The delay is the random number modulo the spread in milliseconds plus one. For 60 s that leaves
// the 60001 values 0 to 60000: 60000 stays as it is, 60001 wraps to 0 and 90001 gives 30000.
// Without the plus one the full 60 s could never be drawn, and a spread of 0 would divide by zero.
TEST(BatchRun, SpreadDelayIsDrawnOverTheWholeRangeInMilliseconds) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        seconds spread;
        std::uint64_t random;
        milliseconds delay;
    } const cases[] = {
        {seconds(0), 12345, milliseconds(0)},
        {seconds(60), 0, milliseconds(0)},
        {seconds(60), 60000, milliseconds(60000)},  // the top of the range is reached
        {seconds(60), 60001, milliseconds(0)},
        {seconds(60), 90001, milliseconds(30000)},
        {seconds(86400), ~std::uint64_t{0}, milliseconds(~std::uint64_t{0} % 86400001)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spread_delay(c.spread, c.random), c.delay) << c.spread.count() << " " << c.random;
}

TEST(BatchRun, FontsThePrintServerDidNotGiveInTimeEndWithANote) {
    // The report is the same either way; only a print server that did not answer is a fault.
    using Fonts = std::optional<std::vector<Text>>;
    const Text note = u"kadmar: the print server did not answer in time; no printer fonts listed";
    struct Case {
        const char* name;
        Fonts fonts;
        int status;
        std::vector<Text> err;
    } const cases[] = {
        {"fonts listed", std::vector<Text>{u"Arial"}, kExitOk, {}},
        {"no print server or no default printer", std::vector<Text>{}, kExitOk, {}},
        {"no answer in time", std::nullopt, kExitIncomplete, {note}},
    };
    // Keeps the report of each case under its name, since the comparison that matters is between
    // two runs and can be made only after the loop.
    std::map<std::string, Text> reports;
    for (const auto& c : cases) {
        FakeHost host;
        Captured cap;
        BatchOptions o;
        o.folder = u"/r";
        o.fonts = true;
        ReportSources sources = test::fixed_sources();
        sources.printer_fonts = [&] { return c.fonts; };
        EXPECT_EQ(run_batch(o, host, cap.sink(), sources), c.status) << c.name;
        EXPECT_EQ(cap.err, c.err) << c.name;
        reports[c.name] = host.files[u"/r/Informations.txt"];
    }
    // An empty list and no list at all give the same bytes in the file. The status and the note
    // are therefore the only places where a caller can tell a server that was late from one that
    // had nothing to list.
    EXPECT_EQ(reports["no answer in time"], reports["no print server or no default printer"]);
    EXPECT_NE(reports["fonts listed"].find(u" -  Arial\r\n"), Text::npos);
}

TEST(BatchRun, MultiLineMessageBecomesOneLine) {
    FakeHost host;
    Captured cap;
    BatchOptions o;
    // The line break comes in through the folder's name, which the message about the created file
    // repeats. Such a name must not be able to make one message look like two to whoever reads the
    // output by lines.
    o.folder = u"/first\r\nsecond";
    o.tell = true;
    run_batch(o, host, cap.sink(), test::fixed_sources());
    ASSERT_EQ(cap.out.size(), 1u);
    EXPECT_EQ(cap.out[0].find(u'\n'), Text::npos);
    // Both halves have to be there, so the break is folded into the line and the text is not
    // simply cut off at it.
    EXPECT_NE(cap.out[0].find(u"first"), Text::npos);
    EXPECT_NE(cap.out[0].find(u"second"), Text::npos);
}

TEST(BatchRun, ScanTicksTheBoxesAndRunsTheScanBoxHandler) {
    FakeHost host;
    Captured cap;
    BatchOptions o;
    o.folder = u"/r";
    o.scan = true;
    o.scan_parallel = 3;
    test::FakeEcho echo;
    echo.answering = {u"192.168.1.2"};
    ReportSources sources = test::fixed_sources();
    sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
    EXPECT_EQ(run_batch(o, host, cap.sink(), sources), kExitOk);
    // The scan box filled the prefix and the count from the local address; the scan kept to
    // the options' width.
    EXPECT_EQ(echo.tried.size(), 10u);
    EXPECT_EQ(echo.tried.front(), u"192.168.1.1");
    EXPECT_EQ(echo.max_in_flight, 3u);
    EXPECT_NE(host.files[u"/r/Informations.txt"].find(u" IP -  192.168.1.2\r\n"), Text::npos);
    EXPECT_EQ(cap.out.size(), 1u);  // --scan implies the existence message
}

// What the scan tells the echo and asks of it reaches the echo through the batch run: the room
// for the window, what bounds it (said with --verbose), the load under which a silent address
// is asked once more (and counted once), and the answers the system dropped.
TEST(BatchRun, TheScanReachesTheEchoThroughTheRun) {
    const Text limit = u"kadmar: scan: the neighbour table holds 3 entries";
    const Text lost =
        u"kadmar: the system dropped answers to the scan's echo requests; not every "
        u"address was checked";
    struct Case {
        const char* what;
        bool load, verbose;
        std::optional<std::uint64_t> drops;
        std::size_t asks_of_2;
        int status;
        bool limit_said, lost_said;
    } const cases[] = {
        {"load: the silent asked again", true, false, std::nullopt, 2, kExitOk, false, false},
        {"verbose: the limit said", true, true, std::nullopt, 2, kExitOk, true, false},
        {"drops, never asked again", false, false, 1, 1, kExitIncomplete, false, true},
    };
    for (const auto& c : cases) {
        FakeHost host;
        Captured cap;
        BatchOptions o;
        o.folder = u"/r";
        o.scan = true;
        o.scan_parallel = 4;
        o.verbose = c.verbose;
        test::ScriptedEcho echo;
        echo.script[u"192.168.1.2"] = {test::ScriptedEcho::Silence, test::ScriptedEcho::Answer};
        if (c.load) echo.load_from = u"*";
        // Every case has a limit to tell of, so the rows differ only in whether --verbose lets it
        // through.
        echo.limit_lines = {limit};
        echo.drops = c.drops;
        ReportSources sources = test::fixed_sources();
        sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
        EXPECT_EQ(run_batch(o, host, cap.sink(), sources), c.status) << c.what;
        // The room asked for equals the options' scan_parallel of 4, which shows that the width
        // reaches the echo and not just the loop that sends.
        EXPECT_EQ(echo.reserved, 4u) << c.what;
        EXPECT_EQ(echo.asks[u"192.168.1.2"], c.asks_of_2) << c.what;
        EXPECT_EQ(host.files[u"/r/Informations.txt"].find(u" IP -  192.168.1.2\r\n") != Text::npos,
                  c.asks_of_2 == 2)
            << c.what;
        // The two texts travel by different ways: the limit is looked for among the lines given to
        // the sink, the lost answers among the host's notes. Searching the wrong list would make
        // the checks for silence pass for no reason.
        const auto said = [](const std::vector<Text>& lines, const Text& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        EXPECT_EQ(said(cap.err, limit), c.limit_said) << c.what;
        EXPECT_EQ(said(host.notes, lost), c.lost_said) << c.what;
    }
}

// --scan with a resolver that does not answer: the scan box's tick, the address line and the
// scan share one lookup of the host name, so the run waits for it once; the address is the
// default route's throughout.
TEST(BatchRun, ADeadResolverIsWaitedForOncePerRun) {
    // The lookup stops at this gate until the test opens it, which plays a resolver that does not
    // answer without any real waiting. The clock is tied to the same gate, and sources keeps only
    // its address, so it has to live until the run is over.
    const auto gate = test::Gate::make();
    const test::GateClock clock(gate);
    const auto lookups = std::make_shared<std::atomic<int>>(0);
    ReportSources sources = test::fixed_sources();
    sources.sockets.clock = &clock;
    // The gate and the counter are shared pointers captured by value, because a lookup the run has
    // given up on may still be inside this function when the run returns.
    sources.sockets.lookup = [gate, lookups](const std::string&) {
        ++*lookups;
        gate->pass();
        return std::optional<HostAddresses>();
    };
    sources.sockets.default_route = [] { return std::optional<Ipv4>(Ipv4{10, 0, 0, 2}); };
    test::FakeEcho echo;
    sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
    FakeHost host;
    Captured cap;
    BatchOptions o;
    o.folder = u"/r";
    o.scan = true;
    EXPECT_EQ(run_batch(o, host, cap.sink(), sources), kExitOk);
    // Lets the stuck lookup end, after the run has already finished without its answer.
    gate->open();
    EXPECT_EQ(*lookups, 1);
    // The fake clock has moved by exactly one bound. Had the tick, the address line and the scan
    // each waited for themselves, it would stand at three times that, even if the lookups were
    // somehow counted as one.
    EXPECT_EQ(clock.now().time_since_epoch(), kLookupBound);
    EXPECT_EQ(echo.tried.front(), u"10.0.0.1");
    EXPECT_NE(host.files[u"/r/Informations.txt"].find(u"10.0.0.2\r\n"), Text::npos);
}

// Read ahead, the own name's lookup is asked before the run asks for any fact, every reader is
// asked once, and the report is the same to the byte.
TEST(BatchRun, ReadAheadLooksUpTheOwnNameBeforeTheRun) {
    // The report of an identical machine read in the ordinary way is the yardstick for the one
    // read ahead.
    test::Machine plain(test::golden_machine());
    const Text expected = plain.run(u"D:\\Отчёты", u'\\');

    // Counts of the calls by reader, shared between the test and any thread a reader is called on.
    // The mutex guards the map, and the condition lets the test wait for the first lookup without
    // polling.
    struct Calls {
        std::mutex m;
        std::condition_variable came;
        std::map<std::string, int> by_reader;
    };
    auto calls = std::make_shared<Calls>();
    // Wraps a reader so that each call is counted and announced before it is passed on. The lock
    // is released before the reader itself runs, so a slow reader does not hold up the counting of
    // the others. The counters are captured by value and stay alive as long as any wrapped reader
    // does.
    const auto counted = [calls](const char* name, auto reader) {
        return [calls, name, reader](auto&&... args) {
            {
                std::lock_guard lock(calls->m);
                ++calls->by_reader[name];
                calls->came.notify_all();
            }
            return reader(std::forward<decltype(args)>(args)...);
        };
    };
    bool looked_up_before_the_run = false;
    std::map<std::string, int> before_the_run;
    test::Machine m(test::golden_machine());
    // The readers are wrapped before read_ahead takes them. In the other order the calls it makes
    // on its own would go past the counters.
    m.prepare = [&](ReportSources s) {
        s.drives = counted("drives", s.drives);
        s.regional = counted("regional", s.regional);
        s.computer_name = counted("computer name", s.computer_name);
        s.windows_dir = counted("windows dir", s.windows_dir);
        s.screen = counted("screen", s.screen);
        s.sys_info.version = counted("version", s.sys_info.version);
        s.sys_info.processor = counted("processor", s.sys_info.processor);
        s.sys_info.memory = counted("memory", s.sys_info.memory);
        s.sockets.default_route = counted("default route", s.sockets.default_route);
        s.sockets.lookup = counted("lookup", s.sockets.lookup);
        ReportSources ahead = read_ahead(std::move(s));
        std::unique_lock lock(calls->m);
        // The lookup may have been asked already or may still be on its way. The condition is
        // checked before waiting, so a call that came early is not missed, and ten seconds bound
        // the test if none comes. The counts are copied under the same lock, before the report is
        // allowed to start.
        looked_up_before_the_run = calls->came.wait_for(
            lock, std::chrono::seconds(10), [&] { return calls->by_reader.count("lookup") != 0; });
        before_the_run = calls->by_reader;
        return ahead;
    };
    EXPECT_EQ(test::utf8(m.run(u"D:\\Отчёты", u'\\')), test::utf8(expected));
    EXPECT_TRUE(looked_up_before_the_run);
    // The whole map is compared, not just the entry for the lookup: any other reader called at
    // this point would show up as an extra entry.
    EXPECT_EQ(before_the_run, (std::map<std::string, int>{{"lookup", 1}}));
    std::lock_guard lock(calls->m);
    // The default route only where the lookup gives no address but loopback: not here.
    EXPECT_EQ(calls->by_reader.size(), std::size_t(9));
    EXPECT_EQ(calls->by_reader.count("default route"), 0u);
    for (const auto& [name, n] : calls->by_reader) EXPECT_EQ(n, 1) << name;
    EXPECT_EQ(m.sockets.looked_up, std::vector<std::string>{"vm"});
}

// The early answer is the own name's only: another name is looked up when asked, and only then.
TEST(BatchRun, ReadAheadLooksUpOtherNamesWhenAsked) {
    test::FakeSockets sockets;
    ReportSources s = test::fixed_sources();
    s.sockets = sockets;
    const ReportSources ahead = read_ahead(s);
    ASSERT_TRUE(ahead.host_lookup);
    test::FakeView view;
    // Asked twice for the same name, the early lookup has to answer both times from its one call;
    // the list checked below holds "vm" once.
    ASSERT_TRUE(ahead.host_lookup->get(view, ahead.sockets, "vm").has_value());
    ASSERT_TRUE(ahead.host_lookup->get(view, ahead.sockets, "vm").has_value());
    ASSERT_TRUE(ahead.sockets.lookup("printer.local").has_value());
    // Copied before "other" is asked, and sorted, so the check is about which names were looked up
    // and not about the order they were recorded in.
    std::vector<std::string> asked = sockets.looked_up;
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"printer.local", "vm"}));
    EXPECT_TRUE(ahead.host_lookup->get(view, ahead.sockets, "other").has_value());
    EXPECT_EQ(sockets.looked_up.back(), "other");
}

// Each message once where it first came, however the others fall between; the count only
// where it came more than once; "Создан файл …" to standard output.
TEST(BatchRun, EachMessageOnceInTheOrderItFirstCame) {
    BatchOptions o;
    Captured cap;
    BatchView view(o, cap.sink());
    for (const char16_t* m : {u"A", u"B", u"A", u"Создан файл /r/x", u"A", u"C\nD"})
        view.message(m);
    EXPECT_TRUE(cap.err.empty());  // nothing before the run ends
    view.flush();
    // "A" came first, third and fifth, so it keeps the first place and carries a count of 3. "B"
    // came once and has no count, and the break inside "C\nD" turns into a space.
    EXPECT_EQ(cap.err, (std::vector<Text>{u"A (3 times)", u"B", u"C D"}));
    EXPECT_EQ(cap.out, std::vector<Text>{u"Создан файл /r/x"});
    view.flush();  // said once only
    EXPECT_EQ(cap.err.size(), 3u);
}

// A failing run as a user reads it, in each language: the writer's message is the same fixed
// text in both, said once with its count; the program's own lines are in the user's language.
TEST(BatchRun, AFailedRunInEachLanguage) {
    FakeHost sizing;
    BatchOptions plain;
    plain.folder = u"/r";
    run_batch(
        plain, sizing, [](const Text&, bool) {}, test::fixed_sources());
    const Text& report = sizing.files[u"/r/Informations.txt"];
    const auto n = static_cast<std::int64_t>(std::count(report.begin(), report.end(), u'\n'));
    // The number is pinned because the Russian text depends on it: 41 ends in 1 and takes the
    // singular "строка не записана". If the fixed report grows or shrinks, the expected wording
    // may have to change along with the number.
    ASSERT_EQ(n, 41) << "the fixed machine's report has 41 lines";
    struct Case {
        Language language;
        std::vector<Text> err;
    } const cases[] = {
        {Language::English,
         {u"Запись в файл : /nonexistent/dir/Informations.txt  не удачно (" + decimal(n) +
              u" times)",
          u"Файл создать не удалось",
          u"kadmar: " + decimal(n) +
              u" lines not written to /nonexistent/dir/Informations.txt: No such file or "
              u"directory"}},
        {Language::Russian,
         {u"Запись в файл : /nonexistent/dir/Informations.txt  не удачно (" + decimal(n) + u" раз)",
          u"Файл создать не удалось",
          u"kadmar: " + decimal(n) +
              u" строка не записана в /nonexistent/dir/Informations.txt: No such file or "
              u"directory"}},
    };
    for (const auto& c : cases) {
        set_messages_language(c.language);
        FakeHost host;
        // Makes the fake refuse this folder with a reason of the test's choosing. The reason is
        // quoted as it is in both languages, since it comes from the system and not from the
        // program's own messages.
        host.unwritable_prefix = u"/nonexistent/";
        host.unwritable_reason = u"No such file or directory";
        Captured cap;
        BatchOptions o;
        o.folder = u"/nonexistent/dir/";
        o.tell = true;
        EXPECT_EQ(run_batch(o, host, cap.sink(), test::fixed_sources()), kExitIncomplete);
        // The order is part of the check: the writer's message with its count, then the word that
        // the file was not created, then the sum with the reason.
        EXPECT_EQ(cap.err, c.err);
        EXPECT_TRUE(cap.out.empty());
    }
    // The setting would otherwise stay Russian for later tests that compare English texts. The
    // loop uses EXPECT and not ASSERT, so a failed case does not return before this line.
    set_messages_language(Language::English);
}

// Once per cause, in the order the causes first came; --quiet keeps what a script acts on;
// --verbose adds the steps.
TEST(BatchRun, QuietAndVerbose) {
    struct Case {
        const char* name;
        bool quiet, verbose, unwritable, fonts_late;
        // Only the beginnings are compared, because the verbose lines go on with details the table
        // leaves open.
        std::vector<std::string> err_starts;  // each line of standard error begins so
        std::vector<Text> out;
        bool through_lock = false;  // the run is written on the lock's own handle
    } const cases[] = {
        {"plain", false, false, false, false, {}, {u"Создан файл /r/Informations.txt"}},
        {"quiet", true, false, false, false, {}, {u"Создан файл /r/Informations.txt"}},
        {"quiet, unwritable",
         true,
         false,
         true,
         false,
         {"kadmar: 42 lines not written to /readonly/r/Informations.txt"},
         {}},  // only the summary; "not created" is no answer on stdout
        {"quiet, fonts late",
         true,
         false,
         false,
         true,
         {"kadmar: the print server did not answer in time"},
         {u"Создан файл /r/Informations.txt"}},
        {"verbose",
         false,
         true,
         false,
         false,
         {"kadmar: printer fonts: ", "kadmar: lock wait: ", "kadmar: facts read: ",
          "kadmar: written: 42 lines, "},  // the lock is taken once all is gathered
         {u"Создан файл /r/Informations.txt"}},
        {"verbose, written through the lock",
         false,
         true,
         false,
         false,
         {"kadmar: printer fonts: ", "kadmar: lock wait: ", "kadmar: facts read: ",
          "kadmar: written: 42 lines, "},
         {u"Создан файл /r/Informations.txt"},
         true},
        {"quiet wins over verbose",
         true,
         true,
         false,
         false,
         {},
         {u"Создан файл /r/Informations.txt"}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.lock_appends = c.through_lock;
        Captured cap;
        BatchOptions o;
        o.folder = c.unwritable ? u"/readonly/r/" : u"/r/";
        // Printer fonts add one line to the 41 of the fixed machine's plain report, which is why
        // the rows speak of 42.
        o.tell = o.fonts = true;
        o.quiet = c.quiet;
        o.verbose = c.verbose;
        ReportSources sources = test::fixed_sources();
        // No list at all, as opposed to an empty one, is the answer of a print server that came
        // too late.
        if (c.fonts_late) sources.printer_fonts = [] { return std::optional<std::vector<Text>>(); };
        run_batch(o, host, cap.sink(), sources);
        // The loop below uses one index for both lists, so they must be of equal length before it
        // starts.
        ASSERT_EQ(cap.err.size(), c.err_starts.size()) << c.name;
        for (std::size_t i = 0; i < cap.err.size(); ++i)
            EXPECT_TRUE(test::utf8(cap.err[i]).starts_with(c.err_starts[i]))
                << c.name << ": " << test::utf8(cap.err[i]);
        EXPECT_EQ(cap.out, c.out) << c.name;
    }
}

TEST(BatchRun, OpenTellsWhetherTheReportOpened) {
    struct Case {
        const char* name;
        // Empty when the system opened the report, otherwise its reason for refusing, which the
        // note repeats after "cannot open the report: ".
        std::optional<Text> refusal;
        int status;
        std::vector<Text> notes;
    } const cases[] = {
        {"opened", std::nullopt, kExitOk, {}},
        {"no display",
         u"no display",
         kExitIncomplete,
         {u"kadmar: cannot open the report: no display"}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.open_refusal = c.refusal;
        Captured cap;
        BatchOptions o;
        o.folder = u"/r/";
        o.open = true;
        EXPECT_EQ(run_batch(o, host, cap.sink(), test::fixed_sources()), c.status) << c.name;
        // The attempt is recorded in both cases, so a refusal is reported once and not answered
        // with a second try.
        EXPECT_EQ(host.opened.size(), 1u) << c.name;
        EXPECT_EQ(host.notes, c.notes) << c.name;
    }
}

// A checked range is scanned as the addresses it names, each written as a dotted address.
TEST(BatchRun, ScanRangesTryTheirAddresses) {
    struct Case {
        std::vector<Text> args;
        std::vector<Text> tried;
    } const cases[] = {
        {{u"--ip", u"127.0.0.1", u"--count", u"3"}, {u"127.0.0.1", u"127.0.0.2", u"127.0.0.3"}},
        {{u"--ip", u"10.0.0.4/30"}, {u"10.0.0.5", u"10.0.0.6"}},
        {{u"--ip", u"10.0.0.255", u"--count", u"2"}, {u"10.0.0.255", u"10.0.1.0"}},
        {{u"--ip", u"10.0.0.", u"--count", u"2"}, {u"10.0.0.1", u"10.0.0.2"}},  // the prefix rule
        {{u"--ip", u"010.0.0.7", u"--count", u"2"}, {u"8.0.0.7", u"8.0.0.8"}},  // octal
        {{u"--ip", u"10.0.0", u"--count", u"2"}, {u"10.0.01", u"10.0.02"}},     // as typed
    };
    for (const auto& c : cases) {
        std::vector<Text> a = {u"--batch", u"--scan", u"--folder", u"/r/"};
        a.insert(a.end(), c.args.begin(), c.args.end());
        const Command cmd = parse_command(a, u"/cwd");
        ASSERT_EQ(cmd.kind, CommandKind::Batch) << test::utf8(cmd.error);
        FakeHost host;
        Captured cap;
        test::FakeEcho echo;
        // Only the last address answers, so the line looked for in the report shows that the scan
        // got to the end of the range and that the address is written there in the same form in
        // which it was tried.
        echo.answering = {c.tried.back()};
        ReportSources sources = test::fixed_sources();
        sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
        EXPECT_EQ(run_batch(cmd.batch, host, cap.sink(), sources), kExitOk);
        EXPECT_EQ(echo.tried, c.tried);
        EXPECT_NE(host.files[u"/r/Informations.txt"].find(u" IP -  " + c.tried.back() + u"\r\n"),
                  Text::npos);
    }
}

// The live line: the first state at once, then at most one redraw in a tenth of a second.
TEST(BatchProgress, RedrawnAtMostTenTimesASecond) {
    using namespace std::chrono_literals;
    // Starts an hour after the clock's zero, so the draw at 0 ms has to come from it being the
    // first and not from a time that happens to be zero.
    const auto t0 = ProgressLine::Clock::time_point{} + 1h;
    // Time is measured from the last draw, not from the last call. After the draw at 0 ms, 40 and
    // 99 are too early and 100 is just enough; 150 is only 50 ms later. 1300 comes 50 ms after the
    // draw at 1250, so even the last address is not drawn. Seconds are cut off, not rounded: 1250
    // ms shows as 1 s.
    struct Step {
        std::chrono::milliseconds at;
        std::int64_t tried, answered;
        const char16_t* drawn;  // nullptr: nothing drawn
    } const steps[] = {
        {0ms, 1, 0, u"addresses tried: 1 of 254, answered: 0, 0 s"},
        {40ms, 2, 0, nullptr},
        {99ms, 3, 0, nullptr},
        {100ms, 4, 1, u"addresses tried: 4 of 254, answered: 1, 0 s"},
        {150ms, 5, 1, nullptr},
        {1250ms, 200, 3, u"addresses tried: 200 of 254, answered: 3, 1 s"},
        {1300ms, 254, 3, nullptr},
    };
    ProgressLine line;
    EXPECT_FALSE(line.drawn());
    for (const auto& s : steps) {
        const auto got = line.update(t0 + s.at, s.tried, 254, s.answered);
        EXPECT_EQ(got.has_value(), s.drawn != nullptr) << s.at.count();
        // A failed EXPECT does not stop the step, so both sides are checked again before either is
        // dereferenced.
        if (got && s.drawn) {
            EXPECT_EQ(*got, s.drawn);
        }
    }
    EXPECT_TRUE(line.drawn());
}

// The scan draws its line only where the program is given a place for it, and erases it.
TEST(BatchProgress, AScanDrawsAndErasesItsLine) {
    for (const bool terminal : {false, true}) {
        FakeHost host;
        Captured cap;
        BatchOptions o;
        o.folder = u"/r/";
        o.scan = true;
        o.texts[Control::IP] = u"10.0.0.";
        o.texts[Control::IP_END] = u"5";
        test::FakeEcho echo;
        ReportSources sources = test::fixed_sources();
        sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
        std::vector<Text> drawn;
        // Left empty, this says there is no place for a live line. That case is run to show that a
        // scan gets through without one.
        ProgressSink progress;
        if (terminal) progress = [&](const Text& line) { drawn.push_back(line); };
        run_batch(o, host, cap.sink(), sources, progress);
        if (!terminal) continue;
        // Two is the least a scan can give, the first state and the empty line that erases it. How
        // many fall between depends on how fast the test runs, so no exact number is asked for.
        ASSERT_GE(drawn.size(), 2u);
        EXPECT_TRUE(drawn.front().starts_with(u"addresses tried: 1 of 5, answered: 0"))
            << test::utf8(drawn.front());
        EXPECT_EQ(drawn.back(), u"");  // erased at the end
        for (const auto& line : cap.err) EXPECT_FALSE(line.starts_with(u"addresses tried"));
    }
}

// The chooser starts at the program's folder where the user may write there, else at the
// user's own folder; a cancelled dialog then writes there too.
TEST(ChooserStart, TheProgramFolderOnlyWhereItCanBeWritten) {
    struct Case {
        const char* name;
        Text program, home;
        Text start;
    } const cases[] = {
        {"a folder of one's own", u"/home/anna/bin", u"/home/anna", u"/home/anna/bin"},
        {"an installed program", u"/readonly/usr/bin", u"/home/anna", u"/home/anna"},
        {"no home either", u"/readonly/usr/bin", u"", u"/readonly/usr/bin"},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.program = c.program;
        host.home = c.home;
        EXPECT_EQ(chooser_start(host), c.start) << c.name;
        test::FakeView view;  // the dialog cancelled
        // The whole report is run as well, to hold that the dialog is offered the same folder
        // chooser_start gives and that cancelling it writes there.
        run_report(view, host, test::fixed_sources());
        ASSERT_EQ(view.browse_starts.size(), 1u);
        EXPECT_EQ(view.browse_starts[0], c.start) << c.name;
        // With no home to fall back on, the start stays at the program's folder although it cannot
        // be written, so that case must end without a file.
        EXPECT_EQ(host.files.count(c.start + u"/Informations.txt"),
                  c.start.starts_with(u"/readonly") ? 0u : 1u)
            << c.name;
    }
}

}  // namespace
}  // namespace kadmar

namespace kadmar {
namespace {

// --stamp adds the run's time as the organization block's last line; without it the run writes
// what it always wrote, whatever clock it is handed.
TEST(BatchRun, StampIsTheOrganizationBlocksLastLineOnlyWhenAsked) {
    // The last field is the offset from UTC in minutes: 180 is written as +03:00.
    const LocalTime moscow{2026, 12, 25, 10, 17, 3, 180};
    const struct Case {
        const char* name;
        bool stamp;
        std::optional<LocalTime> clock;
        // When the clock gives nothing, the label is still written with nothing after it, so a
        // reader of the file can tell a stamp that failed from one that was not asked for.
        std::optional<Text> line;  // after the address line; none: the drive header follows
    } cases[] = {
        {"asked", true, moscow, u" Дата отчета: 2026-12-25T10:17:03+03:00"},
        {"asked, the clock gives nothing", true, std::nullopt, u" Дата отчета: "},
        {"not asked", false, moscow, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeHost host;
        Captured cap;
        BatchOptions o;
        o.folder = u"/r";
        o.stamp = c.stamp;
        ReportSources sources = test::fixed_sources();
        sources.stamp = [&c] { return c.clock; };
        run_batch(o, host, cap.sink(), sources);
        const Text& file = host.files[u"/r/Informations.txt"];
        const auto address = file.find(u" Адрес: ");
        ASSERT_NE(address, Text::npos) << c.name;
        // Goes to the end of the address line and past its two characters "\r\n". The next line is
        // then taken up to its own line end, so the comparison covers all of it and would notice
        // anything written between the address and the stamp.
        const auto next = file.find(u"\r\n", address) + 2;
        const Text following = file.substr(next, file.find(u"\r\n", next) - next);
        EXPECT_EQ(
            following,
            c.line.value_or(u" _______________________ Сведения о дисках_______________________ "))
            << c.name;
    }
}

// The sign has to be taken off before the minutes are split: -210 is 3 hours 30 and becomes
// -03:30, while dividing the negative number as it stands would put a second minus before the 30.
// An offset of 0 is written as +00:00, and the year 999 is filled up to four digits.
TEST(Clock, Iso8601WritesTheOffsetEitherSideOfUtc) {
    const struct Case {
        LocalTime time;
        const char16_t* text;
    } cases[] = {
        {{2026, 12, 25, 10, 17, 3, 180}, u"2026-12-25T10:17:03+03:00"},
        {{2026, 1, 2, 0, 0, 0, 0}, u"2026-01-02T00:00:00+00:00"},
        {{2026, 7, 9, 23, 59, 59, -210}, u"2026-07-09T23:59:59-03:30"},
        {{999, 3, 4, 5, 6, 7, 345}, u"0999-03-04T05:06:07+05:45"},
    };
    for (const auto& c : cases) EXPECT_EQ(iso8601(c.time), c.text);
}

}  // namespace
}  // namespace kadmar

namespace kadmar {
namespace {

// --batch --format: the run's record as --read gives it from the report the same facts write,
// and no file is written, locked or told of.
TEST(BatchRun, RecordFormatsGiveWhatReadingTheReportGives) {
    for (const ReadFormat format : {ReadFormat::Jsonl, ReadFormat::Csv}) {
        FakeHost to_file;
        Captured cap;
        BatchOptions o;
        o.folder = u"/r";
        // The comma and the double quotes are there for the output formats, in which both or one
        // of them have a meaning of their own and need quoting or escaping.
        o.texts[Control::Текст1] = u"ООО «Уфа», \"филиал\"";
        o.texts[Control::ИНН] = u"0274051582";
        o.stamp = true;
        ReportSources sources = test::fixed_sources();
        // A fixed time, because the two runs are compared to the byte and a real clock could move
        // on between them.
        sources.stamp = [] {
            return std::optional<LocalTime>(LocalTime{2026, 12, 25, 10, 17, 3, 180});
        };
        ASSERT_EQ(run_batch(o, to_file, cap.sink(), sources), kExitOk);
        // What --read would print is built from the file of the first run: the header, then each
        // record found in it. to_ansi turns the fake's text back into the bytes the reader works
        // on.
        std::string expected = format_header(format);
        for (const auto& r : read_inventory_records(to_ansi(to_file.files[u"/r/Informations.txt"])))
            format_record(expected, r, format);

        FakeHost untouched;
        std::string written;
        // Set only now: the first run had to write the file the expectation is made from, and with
        // a format set it would not have done so.
        o.record_format = format;
        EXPECT_EQ(run_batch(o, untouched, cap.sink(), sources, {},
                            [&](std::string_view bytes) {
                                written += bytes;
                                return true;
                            }),
                  kExitOk);
        EXPECT_EQ(written, expected);
        // Equal texts could also both be empty; finding the number typed in above shows that the
        // record really carries the facts.
        EXPECT_NE(written.find("0274051582"), std::string::npos);
        EXPECT_TRUE(untouched.files.empty());
        EXPECT_TRUE(untouched.lock_waits.empty());
        // An output that cannot be written fails the run.
        EXPECT_EQ(run_batch(o, untouched, cap.sink(), sources, {},
                            [](std::string_view) { return false; }),
                  kExitIncomplete);
    }
}

// With a scan, standard output is still the record's alone: the tell the scan box switches on
// is not said, and the scan still runs.
TEST(BatchRun, RecordFormatWithAScanPrintsOnlyTheRecord) {
    for (const ReadFormat format : {ReadFormat::Jsonl, ReadFormat::Csv}) {
        FakeHost host;
        host.files[u"/r/Informations.txt"] = u"an earlier run\r\n";  // a file there to tell of
        Captured cap;
        BatchOptions o;
        o.folder = u"/r";
        o.scan = true;
        o.record_format = format;
        test::FakeEcho echo;
        echo.answering = {u"192.168.1.2"};
        ReportSources sources = test::fixed_sources();
        sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
        std::string written;
        EXPECT_EQ(run_batch(o, host, cap.sink(), sources, {},
                            [&](std::string_view bytes) {
                                written += bytes;
                                return true;
                            }),
                  kExitOk);
        // The text after << is evaluated only when the check fails, and then the list has a first
        // line to show.
        EXPECT_TRUE(cap.out.empty()) << test::utf8(cap.out.front());
        EXPECT_EQ(echo.tried.size(), 10u);  // the scan ran
        EXPECT_TRUE(written.starts_with(format_header(format))) << written;
    }
}

TEST(BatchCommand, RecordFormatsOnlyJsonLinesAndCsvAndNoFileOptions) {
    const struct Case {
        std::vector<Text> args;
        // html and drives-csv are formats of --read alone, and --tell and --open speak of a report
        // file, which a run with a record format does not write. Each of these is refused when the
        // arguments are parsed, before any facts are read.
        std::optional<ReadFormat> format;  // nothing: a usage error
    } cases[] = {
        {args({u"--batch", u"--format", u"jsonl"}), ReadFormat::Jsonl},
        {args({u"--batch", u"--format=csv", u"--stamp"}), ReadFormat::Csv},
        {args({u"--batch", u"--format", u"html"}), std::nullopt},
        {args({u"--batch", u"--format", u"drives-csv"}), std::nullopt},
        {args({u"--batch", u"--format", u"jsonl", u"--tell"}), std::nullopt},
        {args({u"--batch", u"--open", u"--format", u"jsonl"}), std::nullopt},
        {args({u"--format", u"jsonl"}), std::nullopt},
    };
    for (const auto& c : cases) {
        const Command cmd = parse_command(c.args, u"/cwd");
        if (!c.format) {
            EXPECT_EQ(cmd.kind, CommandKind::UsageError) << test::utf8(c.args.back());
            continue;
        }
        ASSERT_EQ(cmd.kind, CommandKind::Batch) << test::utf8(c.args.back());
        EXPECT_EQ(cmd.batch.record_format, c.format);
    }
}

}  // namespace
}  // namespace kadmar
