// kadmar.exe: the window, or --batch without one. A GUI-subsystem program has no console of its
// own, so the text modes write to redirected handles as they are (UTF-8 bytes, CR LF) and
// otherwise to the console of the parent, through WriteConsoleW so that Cyrillic survives any
// console code page.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/start/batch.h"
#include "app/start/machine.h"
#include "app/version.h"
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

void put(DWORD which, const Text& text) {
    const HANDLE h = GetStdHandle(which);
    if (!usable(h)) return;
    Text line = text;
    // Lines inside the text (the usage) get the Windows line end too.
    for (std::size_t i = 0; (i = line.find(u'\n', i)) != Text::npos; i += 2) line.insert(i, u"\r");
    line += u"\r\n";
    DWORD mode = 0, done = 0;
    if (GetConsoleMode(h, &mode)) {
        WriteConsoleW(h, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    } else {
        const std::string bytes = to_utf8(line);
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    }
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

int run(const Command& cmd) {
    if (cmd.kind == CommandKind::Window)
        return run_window(0, nullptr, system_host(), machine_sources());
    attach_parent_console();
    if (const auto reply = text_reply(cmd, kVersion)) {
        for (const auto& line : reply->out) put(STD_OUTPUT_HANDLE, line);
        for (const auto& line : reply->err) put(STD_ERROR_HANDLE, line);
        return reply->status;
    }
    return run_batch(
        cmd.batch, system_host(),
        [](const Text& line, bool to_stdout) {
            put(to_stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, line);
        },
        machine_sources());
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
