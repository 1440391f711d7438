// Stands in for Notepad in the tests: writes its command line, UTF-8, to cmdline.txt beside
// itself, and ends.
#include <windows.h>

#include <string>

#include "base/text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring out(self);
    out = out.substr(0, out.find_last_of(L'\\')) + L"\\cmdline.txt";
    const std::wstring line = GetCommandLineW();
    const std::string bytes = kadmar::to_utf8(kadmar::Text(line.begin(), line.end()));
    const std::wstring tmp = out + L".part";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD done = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
    return MoveFileW(tmp.c_str(), out.c_str()) ? 0 : 1;  // appears whole or not at all
}
