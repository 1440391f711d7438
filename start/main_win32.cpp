// kadmar.exe: the window, or --batch or --read without one. A GUI-subsystem program has no
// console of its own, so the text modes write to redirected handles as they are (UTF-8 bytes; CR
// LF after each message, the records as --read makes them) and otherwise to the console of the
// parent, through WriteConsoleW so that Cyrillic survives any console code page.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/host_win32.h"
#include "base/messages.h"
#include "base/replaced_file.h"
#include "base/system_dll_win32.h"
#include "base/version.h"
#include "read/read_store_win32.h"
#include "start/batch.h"
#include "start/facts_run.h"
#include "net/maker_register.h"
#include "start/names_run.h"
#include "start/machine.h"
#include "start/read_command.h"
#include "store/into.h"
#include "store/store_target.h"
#include "sysinfo/clock.h"
#include "ui/window.h"
#include "view/news_lines.h"
#include "view/xlsx.h"

using namespace kadmar;

namespace {

bool usable(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// Redirected handles come with the process; a console has to be borrowed from the parent.
void attach_parent_console() {
    const bool out = usable(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool err = usable(GetStdHandle(STD_ERROR_HANDLE));
    if (out && err) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    auto conout = [] {
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    if (!out) SetStdHandle(STD_OUTPUT_HANDLE, conout());
    if (!err) SetStdHandle(STD_ERROR_HANDLE, conout());
}

std::vector<Text> arguments() {
    std::vector<Text> args;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return args;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a(argv[i]);
        args.emplace_back(a.begin(), a.end());
    }
    LocalFree(argv);
    return args;
}

Text current_folder() {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring buf(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, buf.data());
    buf.resize(got < n ? got : 0);
    return Text(buf.begin(), buf.end());
}

std::wstring wide(const Text& t) {
    return std::wstring(t.begin(), t.end());
}

// --read's streams: the records go to standard output as UTF-8 bytes when it is redirected and
// through WriteConsoleW on a console.
class HandleStreams final : public ReadStreams {
  public:
    HandleStreams() {
        out_ = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        console_ = usable(out_) && GetConsoleMode(out_, &mode);
    }
    ~HandleStreams() override {
        if (own_ && usable(in_)) CloseHandle(in_);
    }
    bool open(const Text& file) override {
        if (own_ && usable(in_)) CloseHandle(in_);
        own_ = file != u"-";
        in_ = own_ ? CreateFileW(wide(file).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                   : GetStdHandle(STD_INPUT_HANDLE);
        if (!usable(in_)) read_error_ = GetLastError();
        return usable(in_);
    }
    std::optional<std::size_t> read(char* buffer, std::size_t size) override {
        DWORD got = 0;
        if (ReadFile(in_, buffer, static_cast<DWORD>(size), &got, nullptr)) return got;
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) return 0;  // the writing end of a pipe closed
        read_error_ = error;
        return std::nullopt;
    }
    // -o FILE: the records go there instead, as the same bytes whatever the shell.
    void write_to(ReplacedFile* file) { file_ = file; }
    bool write(std::string_view bytes) override {
        if (file_) return file_failed_ = !file_->write(bytes), !file_failed_;
        DWORD done = 0;
        if (console_) {
            // The records come in blocks of many kilobytes; an older console refuses a long
            // write for want of memory, so it takes them a few thousand characters at a time,
            // never splitting a surrogate pair.
            const Text text = from_utf8(bytes);
            constexpr std::size_t piece = 4096;
            std::size_t at = 0;
            while (at < text.size()) {
                std::size_t n = std::min(piece, text.size() - at);
                if (at + n < text.size() && text[at + n - 1] >= 0xD800 &&
                    text[at + n - 1] <= 0xDBFF)
                    --n;
                if (!WriteConsoleW(out_, text.data() + at, static_cast<DWORD>(n), &done, nullptr) ||
                    done == 0)
                    break;
                at += done;
            }
            if (at == text.size()) return true;
        } else {
            while (
                !bytes.empty() && usable(out_) &&
                WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                done > 0)
                bytes.remove_prefix(done);
            if (bytes.empty()) return true;
        }
        write_error_ = GetLastError();
        return false;
    }
    Text read_error() const override { return system_reason(read_error_); }
    Text write_error() const override {
        return file_failed_ ? file_->error() : system_reason(write_error_);
    }
    void say(const Text& line) override { put_line(STD_ERROR_HANDLE, line); }
    bool reader_gone() const override {
        return write_error_ == ERROR_NO_DATA || write_error_ == ERROR_BROKEN_PIPE;
    }

  private:
    HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
    bool own_ = false, console_ = false;
    DWORD read_error_ = 0, write_error_ = 0;
    ReplacedFile* file_ = nullptr;
    bool file_failed_ = false;
};

// A PostgreSQL URI, or a file that begins as an SQLite database does: a store made by --into.
bool names_store(const Text& file) {
    if (file == u"-") return false;
    if (is_postgres_uri(to_utf8(file))) return true;
    const HANDLE h = CreateFileW(wide(file).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (!usable(h)) return false;
    char head[kSqliteHeader.size()];
    DWORD got = 0;
    const bool read = ReadFile(h, head, sizeof head, &got, nullptr);
    CloseHandle(h);
    return read && is_sqlite_header(std::string_view(head, got));
}

// How far east of UTC the local time was at `t`, by the zone's rule of then (summer time too).
int local_offset_minutes(const SinceTime& t) {
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(t.year);
    local.wMonth = static_cast<WORD>(t.month);
    local.wDay = static_cast<WORD>(t.day);
    local.wHour = static_cast<WORD>(t.hour);
    local.wMinute = static_cast<WORD>(t.minute);
    local.wSecond = static_cast<WORD>(t.second);
    SYSTEMTIME utc{};
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) return 0;
    SinceTime as_utc{utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, 0};
    SinceTime as_local = t;
    as_local.offset_minutes = 0;
    return static_cast<int>((since_epoch(as_local) - since_epoch(as_utc)) / 60);
}

int run(Command cmd) {
    if (cmd.kind == CommandKind::RootStep) {
        cmd.kind = CommandKind::UsageError;
        cmd.error = tr(u"--root-step is for the Linux program");
    }
    if (cmd.kind == CommandKind::Window) {
        ReportSources sources = machine_sources();
        if (cmd.batch.facts.wanted)
            sources.facts = [o = with_cache(cmd.batch.facts)](const Text& path,
                                                              const std::vector<DriveFacts>& drives) {
                return gather_run_facts(o, path, drives,
                                        [](const Text& line) { put_line(STD_ERROR_HANDLE, line); });
            };
        return run_window(0, nullptr, system_host(), std::move(sources));
    }
    attach_parent_console();
    if (auto reply = text_reply(cmd, kVersion, Program::Windows)) {
        // The makers' table was made when the program was built: its register's date with it.
        if (cmd.kind == CommandKind::Version)
            if (const auto date = mac_register_date())
                reply->out.push_back(
                    fill(tr(u"MAC makers: the IEEE register of %1"), {from_utf8(*date)}));
        for (const auto& line : reply->out) put_line(STD_OUTPUT_HANDLE, line);
        for (const auto& line : reply->err) put_line(STD_ERROR_HANDLE, line);
        return reply->status;
    }
    HandleStreams streams;
    std::optional<ReplacedFile> output;
    if (cmd.output_file) {
        output.emplace(*cmd.output_file);
        if (!output->open()) {
            put_line(STD_ERROR_HANDLE,
                     fill(tr(u"kadmar: cannot write %1: %2"), {*cmd.output_file, output->error()}));
            return kExitUsage;
        }
        streams.write_to(&*output);
    }
    const auto say = [](const Text& line) { put_line(STD_ERROR_HANDLE, line); };
    if (cmd.kind == CommandKind::Read && cmd.read.into) {
        std::vector<std::string> files;
        for (const auto& f : cmd.read.files) files.push_back(to_utf8(f));
        return read_into(
            files, to_utf8(*cmd.read.into), say, cmd.read.lock_wait.value_or(kServerLockWait),
            cmd.read.facts_file ? std::optional(to_utf8(*cmd.read.facts_file)) : std::nullopt);
    }
    if (cmd.kind == CommandKind::Read) {
        ReadOptions options = cmd.read;
        options.output.russian = messages_language() == Language::Russian;
        options.output.xlsx = start_xlsx;
        if (auto& since = options.output.since; since && !since->offset_minutes)
            since->offset_minutes = local_offset_minutes(*since);
        const StoreAccess stores{names_store, [](const Text& target, const ReadOutput& output,
                                                 const WriteBytes& write) {
                                     return read_store_at(to_utf8(target), output, write);
                                 }};
        return output_ended(read_report(options, streams, stores), cmd, output, say);
    }
    wait_spread(cmd.batch, system_random());
    ReportSources sources = machine_sources();
    sources.stamp = read_local_time;  // written only with --stamp
    if (cmd.batch.facts.wanted)
        sources.facts = [o = with_cache(cmd.batch.facts)](const Text& path,
                                                          const std::vector<DriveFacts>& drives) {
            return gather_run_facts(o, path, drives,
                                    [](const Text& line) { put_line(STD_ERROR_HANDLE, line); });
        };
    if (cmd.batch.names) sources.host_names = system_host_names();
    // A scan's live line only on a console; the console of Windows 7 knows no erase code, so
    // a shorter line is padded with blanks over the longer one before it.
    ProgressSink progress;
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (usable(err) && GetConsoleMode(err, &mode))
        progress = [err, drawn = std::size_t{0}](const Text& whole) mutable {
            CONSOLE_SCREEN_BUFFER_INFO info{};
            const std::size_t columns =
                GetConsoleScreenBufferInfo(err, &info) && info.dwSize.X > 0
                    ? static_cast<std::size_t>(info.dwSize.X)
                    : 0;
            const Text line = fit_progress(whole, columns);
            Text text = u"\r" + line;
            if (line.size() < drawn) text += Text(drawn - line.size(), u' ') + u"\r" + line;
            drawn = line.size();
            DWORD done = 0;
            WriteConsoleW(err, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        };
    return output_ended(run_batch(
                            cmd.batch, system_host(),
                            [](const Text& line, bool to_stdout) {
                                put_line(to_stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, line);
                            },
                            std::move(sources), progress,
                            [&](std::string_view bytes) { return streams.write(bytes); }),
                        cmd, output, say);
}

// A fault no code catches (in this program or in a library of the system's, on any thread) ends
// the run with 1, as a run cut short does, and says so: left to the system, the status is the
// fault's code, whose last byte is all a script sees through Wine, and that may be 0. Made ready
// before the run: past a fault, nothing that allocates.
std::string g_fault_note[3];  // the note's UTF-8 bytes before, between and after the two numbers
LONG WINAPI on_fault(EXCEPTION_POINTERS* fault) {
    const EXCEPTION_RECORD* what = fault ? fault->ExceptionRecord : nullptr;
    const std::uint32_t numbers[2] = {
        what ? static_cast<std::uint32_t>(what->ExceptionCode) : 0,
        what ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(what->ExceptionAddress))
             : 0};
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD done = 0;
    for (int part = 0; part < 3 && usable(err); ++part) {
        const std::string& text = g_fault_note[part];
        WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        if (part == 2) break;
        char hex[10] = {'0', 'x'};
        for (int i = 0; i < 8; ++i)
            hex[2 + i] = "0123456789ABCDEF"[(numbers[part] >> (28 - 4 * i)) & 0xF];
        WriteFile(err, hex, sizeof hex, &done, nullptr);
    }
    TerminateProcess(GetCurrentProcess(), kExitIncomplete);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything loads a DLL: none from the program's folder (a share anyone may write).
    restrict_dll_search();
    // A drive without media must not raise the system's "insert a disk" box, nor a fault the
    // system's report box: on_fault ends the run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(on_fault);
    // One single-threaded apartment for the shell dialog and the COM services of the facts.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The program's own texts in the user's display language, as Windows' own are.
    set_messages_language(messages_language_of_this_process());
    const Text note = tr(u"kadmar: stopped by a fault (exception %1 at %2)") + u"\r\n";
    const auto code = std::min(note.find(u"%1"), note.size());
    const auto address = std::max(code, std::min(note.find(u"%2"), note.size()));
    g_fault_note[0] = to_utf8(note.substr(0, code));
    g_fault_note[1] =
        to_utf8(note.substr(std::min(code + 2, address), address - std::min(code + 2, address)));
    g_fault_note[2] = to_utf8(note.substr(std::min(address + 2, note.size())));
    const int status = run(parse_command(arguments(), current_folder()));
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
