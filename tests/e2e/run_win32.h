#pragma once
// kadmar.exe run as a process of its own by the end-to-end tests: its output and error are read
// back from files.
#include <string>
#include <vector>

#include "tests/support/win32_temp.h"

namespace kadmar::test {

struct Result {
    DWORD exit = 0xFFFFFFFF;
    std::string out, err;  // UTF-8
};

// Runs kadmar.exe with `args` in the folder `io`, which keeps its output and error, standard
// input from the file `input` (none when empty). UTF-8 both, as the program writes them.
inline Result run_kadmar(const std::vector<Text>& args, const TempFolder& io,
                         const Text& input = {}) {
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(wide(test::module_folder() + u"\\..\\..\\kadmar.exe").c_str(), MAX_PATH, full,
                     nullptr);
    std::wstring cmd = L"\"" + std::wstring(full) + L"\"";
    for (const auto& a : args) cmd += L" \"" + wide(a) + L"\"";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    auto file = [&](const Text& name) {
        return CreateFileW(wide(io / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                           CREATE_ALWAYS, 0, nullptr);
    };
    HANDLE out = file(u"out.txt"), err = file(u"err.txt");
    HANDLE in = input.empty() ? nullptr
                              : CreateFileW(wide(input).c_str(), GENERIC_READ, FILE_SHARE_READ, &sa,
                                            OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    Result r;
    if (CreateProcessW(full, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       wide(io.path()).c_str(), &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &r.exit);
        else
            TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    for (HANDLE h : {in, out, err})
        if (h != nullptr) CloseHandle(h);
    r.out = read_bytes(io / u"out.txt");
    r.err = read_bytes(io / u"err.txt");
    return r;
}

}  // namespace kadmar::test
