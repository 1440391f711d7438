// Windows host: files appended in the ANSI code page, the environment, Notepad.
#include <windows.h>

#include <cwctype>
#include <string>

#include "app/host.h"

namespace kadmar {

namespace {
const wchar_t* w(const Text& t) {
    return reinterpret_cast<const wchar_t*>(t.c_str());
}
}  // namespace

std::string to_ansi(TextView text) {
    if (text.empty()) return {};
    // A character outside the basic plane is one "?", not one per surrogate.
    std::wstring units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        units.push_back(pair ? L'?' : static_cast<wchar_t>(c));
        if (pair) ++i;
    }
    const wchar_t* src = units.data();
    const int n = static_cast<int>(units.size());
    // No best fit: "é" becomes "?" as on Linux, not a look-alike "e" that misspells the text.
    constexpr DWORD flags = WC_NO_BEST_FIT_CHARS;
    const int len = WideCharToMultiByte(CP_ACP, flags, src, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
    if (len > 0) WideCharToMultiByte(CP_ACP, flags, src, n, out.data(), len, nullptr, nullptr);
    return out;
}

namespace {

class Win32Host final : public Host {
  public:
    bool append_line(const Text& path, TextView line) override {
        std::string bytes = to_ansi(line);
        // Every character gives at least one byte: nothing back means the conversion failed,
        // and a bare line end must not pass for the line.
        if (bytes.empty() && !line.empty()) return false;
        bytes += "\r\n";
        // FILE_APPEND_DATA alone: every write lands at the end, even with another appender.
        // A file another program holds without sharing fails here (sharing violation), which
        // is a failed line like any other: the caller shows its message and goes on.
        HANDLE h = CreateFileW(w(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const bool ok =
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
        return CloseHandle(h) && ok;
    }

    bool file_exists(const Text& path) override {
        const DWORD a = GetFileAttributesW(w(path));
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }

    Text program_folder() override {
        std::wstring buf(32768, L'\0');
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        buf.resize(n);
        const auto slash = buf.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return {};
        std::wstring dir = buf.substr(0, slash);
        if (dir.size() == 2 && dir[1] == L':') dir += L'\\';  // the root keeps its backslash
        return Text(dir.begin(), dir.end());
    }

    Text env(TextView name) override {
        // GetEnvironmentVariableW already compares names without regard to case.
        const Text n(name);
        const DWORD len = GetEnvironmentVariableW(w(n), nullptr, 0);
        if (len == 0) return {};
        std::wstring buf(len, L'\0');
        const DWORD got = GetEnvironmentVariableW(w(n), buf.data(), len);
        buf.resize(got < len ? got : 0);
        return Text(buf.begin(), buf.end());
    }

    void open_report(const Text& windows_dir, const Text& report_path) override {
        // Both paths quoted: an unquoted path with blanks would name another file.
        const Text notepad = windows_dir + u"\\System32\\notepad.exe";
        Text cmd = u"\"" + notepad + u"\" \"" + report_path + u"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION pi{};
        std::wstring line(cmd.begin(), cmd.end());
        if (CreateProcessW(w(notepad), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &si, &pi)) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }

    char16_t path_separator() const override { return u'\\'; }
};

}  // namespace

Host& system_host() {
    static Win32Host host;
    return host;
}

}  // namespace kadmar
