// Identity on Windows: the computer's NetBIOS name and the Windows directory.
#include <windows.h>

#include <string>

#include "sysinfo/identity.h"

namespace kadmar {

std::optional<Text> read_computer_name() {
    wchar_t buf[256] = {};
    DWORD size = 255;
    if (!GetComputerNameW(buf, &size)) return std::nullopt;
    return Text(reinterpret_cast<const char16_t*>(buf));
}

std::optional<Text> read_windows_dir() {
    // Whole, however long: the Notepad command is built from it too.
    std::wstring buf(MAX_PATH, L'\0');
    UINT n = GetWindowsDirectoryW(buf.data(), static_cast<UINT>(buf.size()));
    if (n >= buf.size()) {
        buf.assign(n + 1, L'\0');
        n = GetWindowsDirectoryW(buf.data(), static_cast<UINT>(buf.size()));
    }
    if (n == 0 || n >= buf.size()) return std::nullopt;
    return Text(buf.begin(), buf.begin() + n);
}

}  // namespace kadmar
