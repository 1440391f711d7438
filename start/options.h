#pragma once
// The command line: one table of options, from which the parser, --help (and so the manual page
// that help2man makes of it) and the shell completions are all made.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/view.h"
#include "net/ipv4.h"
#include "read/output.h"
#include "report/writer.h"
#include "start/facts_run.h"

namespace kadmar {

// A checked scan range: `count` addresses from `first` (host order), one after another.
using ScanRange = Ipv4Range;

struct BatchOptions {
    Text folder;  // as if chosen in the folder dialog
    std::map<Control, Text> texts;
    bool scan = false, fonts = false, open = false, tell = false;
    bool names = false;  // --names: the scan's hosts' names into the facts and the record
    bool quiet = false, verbose = false;
    bool stamp = false;  // the run's local time as the organization block's last line
    // --format jsonl|csv: the run's record on standard output instead of a line in the file.
    std::optional<ReadFormat> record_format;
    int scan_parallel = 65536;
    std::chrono::milliseconds lock_wait = kDefaultLockWait;  // for another run's lock
    std::chrono::seconds spread{0};  // the most a run waits before it starts (--spread)
    // --ip as a network or a first address; nothing: the prefix rule on the text as typed.
    std::optional<ScanRange> scan_range;
    FactsOptions facts;  // --facts, --software, --user (the window takes them too)
};

struct ReadOptions {
    std::vector<Text> files;  // "-": standard input
    ReadOutput output;
    std::optional<Text> into;  // the store: an SQLite file or a postgresql:// URI
    // The facts file to join the runs with; nothing: Informations.facts.jsonl beside each file.
    std::optional<Text> facts_file;
    // --lock-wait with --into: how long an import waits for another import of a server's store.
    std::optional<std::chrono::milliseconds> lock_wait;
};

enum class CommandKind { Window, Batch, Read, RootStep, Help, Version, UsageError };
struct Command {
    CommandKind kind = CommandKind::Window;
    BatchOptions batch;
    ReadOptions read;
    Text error;  // for UsageError
    std::optional<Text> root_step;  // --root-step DIR: the root the boot-time step works under
    std::optional<Text> root_step_readers;  // --readers GROUP: its files for that group only
    // -o FILE: the records (--read, --batch --format) replace FILE whole instead of going to
    // standard output.
    std::optional<Text> output_file;
};

// What the parser knows while it goes through the arguments.
struct ParseState {
    Command cmd;
    bool batch = false, read = false;
    bool format_given = false, count_given = false, lock_wait_given = false;
    bool latest = false, excel = false, digest = false;
    std::optional<Text> since;  // --since as typed, checked with --digest
    bool batch_option = false, read_option = false;  // one of the group's options was given
    std::vector<Text> operands;                      // the arguments that are no options
};

// Where an option belongs: it is listed under its group in --help and needs its mode.
enum class OptionGroup { Mode, Batch, Read, Other };
// What an option's value must be. Digits are what the window's digit boxes let through.
enum class ValueKind { None, Text, Digits, Number, Choice };
// What a shell offers for the value.
enum class ValueCompletion { None, Folders, Files, Choices };

struct OptionRow {
    const char16_t* name = nullptr;        // "--name"
    const char16_t* short_name = nullptr;  // "-h", or nullptr
    const char16_t* value = nullptr;       // --help's name of the value (msgid); nullptr: a flag
    ValueKind kind = ValueKind::None;
    OptionGroup group = OptionGroup::Batch;
    const char16_t* help = nullptr;     // --help's description (msgid), wrapped as needed
    // kadmar.exe's description where it differs (msgid); kNotOnWindows: kadmar.exe lists none.
    const char16_t* windows_help = nullptr;
    std::int64_t min = 0, max = 0;      // ValueKind::Number
    const char16_t* choices = nullptr;  // ValueKind::Choice: the words, blank-separated
    ValueCompletion completion = ValueCompletion::None;
    // Takes the checked value; `number` is its value as a number for ValueKind::Number.
    void (*set)(ParseState& state, const Text& value, std::int64_t number) = nullptr;
};

std::span<const OptionRow> option_table();

// `args` without the program name; `current_folder` is the default of --folder.
Command parse_command(const std::vector<Text>& args, const Text& current_folder);
// Which program's --help: each lists what it does.
enum class Program { Linux, Windows };
#ifdef _WIN32
inline constexpr Program kThisProgram = Program::Windows;
#else
inline constexpr Program kThisProgram = Program::Linux;
#endif
inline constexpr char16_t kNotOnWindows[] = u"";

// --help, in the current messages' language.
Text usage_text(Program program = kThisProgram);

// The shell completions, made from the table: bash's (a function _kadmar) and zsh's (#compdef).
std::string bash_completion();
std::string zsh_completion();

inline constexpr int kExitOk = 0, kExitIncomplete = 1, kExitUsage = 2;

// What --help, --version and a usage error answer: lines for standard output and standard
// error, and the exit status. Window and Batch have none; `version` is the program's.
struct TextReply {
    std::vector<Text> out, err;
    int status = kExitOk;
};
std::optional<TextReply> text_reply(const Command& cmd, TextView version,
                                    Program program = kThisProgram);

}  // namespace kadmar
