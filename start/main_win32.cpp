// kadmar.exe: the window, or --batch or --read without one. A GUI-subsystem program has no
// console of its own, so the text modes write to redirected handles as they are (UTF-8 bytes; CR
// LF after each message, the records as --read makes them) and otherwise to the console of the
// parent, through WriteConsoleW so that Cyrillic survives any console code page.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/host_win32.h"
#include "start/batch.h"
#include "start/machine.h"
#include "base/version.h"
#include "sysinfo/clock.h"
#include "ui/window.h"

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

Text error_text(DWORD error) {
    return u"error " + decimal(static_cast<std::uint64_t>(error));
}

// All of `bytes` to standard output: UTF-8 bytes when it is redirected, through WriteConsoleW
// on a console; false with the error when they cannot be written.
bool write_stdout(std::string_view bytes, DWORD& error) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0, done = 0;
    if (usable(out) && GetConsoleMode(out, &mode)) {
        const Text text = from_utf8(bytes);
        if (WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr))
            return true;
    } else {
        while (!bytes.empty() && usable(out) &&
               WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
               done > 0)
            bytes.remove_prefix(done);
        if (bytes.empty()) return true;
    }
    error = GetLastError();
    return false;
}

// --read: the records go to standard output as they are complete, as UTF-8 bytes when it is
// redirected and through WriteConsoleW on a console.
int read_report(ReadOptions options) {
    std::vector<HANDLE> ins;
    std::vector<Text> names;
    bool unreadable = false;
    for (const Text& file : options.files) {
        const HANDLE in = file == u"-" ? GetStdHandle(STD_INPUT_HANDLE)
                                       : CreateFileW(wide(file).c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                         FILE_SHARE_DELETE,
                                                     nullptr, OPEN_EXISTING,
                                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (!usable(in)) {
            put_line(STD_ERROR_HANDLE,
                     u"kadmar: cannot read " + file + u": " + error_text(GetLastError()));
            unreadable = true;
            continue;
        }
        ins.push_back(in);
        names.push_back(file);
    }
    std::vector<DWORD> read_errors(ins.size(), 0);
    std::vector<ReadBytes> inputs;
    for (std::size_t i = 0; i < ins.size(); ++i)
        inputs.push_back([&, i](char* buffer, std::size_t size) -> std::optional<std::size_t> {
            DWORD got = 0;
            if (ReadFile(ins[i], buffer, static_cast<DWORD>(size), &got, nullptr)) return got;
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) return 0;  // the writing end of a pipe closed
            read_errors[i] = error;
            return std::nullopt;
        });
    options.output.russian = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
    DWORD write_error = 0;
    const ReadSummary summary = read_inventory(
        inputs, [&](std::string_view bytes) { return write_stdout(bytes, write_error); },
        options.output);
    for (std::size_t i = 0; i < ins.size(); ++i)
        if (names[i] != u"-") CloseHandle(ins[i]);
    // The reader went away (`| head -1`): a filter then ends quietly, and Windows has no signal
    // to end by.
    if (summary.write_failed && (write_error == ERROR_NO_DATA || write_error == ERROR_BROKEN_PIPE))
        return kExitOk;
    for (std::size_t i = 0; i < summary.sources.size(); ++i) {
        if (summary.sources[i].read_failed)
            put_line(STD_ERROR_HANDLE,
                     u"kadmar: cannot read " + names[i] + u": " + error_text(read_errors[i]));
        if (const auto note = encoding_note(names[i], summary.sources[i]))
            put_line(STD_ERROR_HANDLE, *note);
    }
    if (summary.output_failed) put_line(STD_ERROR_HANDLE, u"kadmar: " + *summary.output_failed);
    if (summary.write_failed)
        put_line(STD_ERROR_HANDLE, u"kadmar: cannot write the records: " + error_text(write_error));
    const int status = read_exit_status(summary);
    return unreadable ? kExitUsage : status;
}

int run(const Command& cmd) {
    if (cmd.kind == CommandKind::Window)
        return run_window(0, nullptr, system_host(), machine_sources());
    attach_parent_console();
    if (const auto reply = text_reply(cmd, kVersion)) {
        for (const auto& line : reply->out) put_line(STD_OUTPUT_HANDLE, line);
        for (const auto& line : reply->err) put_line(STD_ERROR_HANDLE, line);
        return reply->status;
    }
    if (cmd.kind == CommandKind::Read) return read_report(cmd.read);
    ReportSources sources = machine_sources();
    sources.stamp = read_local_time;  // written only with --stamp
    return run_batch(
        cmd.batch, system_host(),
        [](const Text& line, bool to_stdout) {
            put_line(to_stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, line);
        },
        std::move(sources), [](std::string_view bytes) {
            DWORD error = 0;
            return write_stdout(bytes, error);
        });
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // A drive without media must not raise the system's "insert a disk" box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // One single-threaded apartment for the shell dialog and the COM services of the facts.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = run(parse_command(arguments(), current_folder()));
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
