// Windows host: files appended in Windows-1251 under a LockFileEx lock, the environment,
// Notepad, standard error.
#include "base/host_win32.h"

#include <windows.h>
// after windows.h
#include <ntsecapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <thread>
#include <utility>

#include "base/host.h"
#include "base/messages.h"
#include "base/path_check_win32.h"
#include "base/windows_path_rule.h"

namespace kadmar {

namespace {
const wchar_t* w(const Text& t) {
    return reinterpret_cast<const wchar_t*>(t.c_str());
}

bool usable(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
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
    // Windows-1251 whatever the system's ANSI code page: the file is shared with Linux machines
    // and Russian Windows, and on an English Windows (1252) every Cyrillic letter would be "?".
    // No best fit: "é" becomes "?" as on Linux, not a look-alike "e" that misspells the text.
    constexpr UINT kCodePage = 1251;
    constexpr DWORD flags = WC_NO_BEST_FIT_CHARS;
    const int len = WideCharToMultiByte(kCodePage, flags, src, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
    if (len > 0) WideCharToMultiByte(kCodePage, flags, src, n, out.data(), len, nullptr, nullptr);
    return out;
}

void put_line(DWORD which, TextView text) {
    const HANDLE h = GetStdHandle(which);
    if (!usable(h)) return;
    Text line(text);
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

// The system's words for an error, in English where the system has them, as the note is.
Text system_reason(DWORD err) {
    wchar_t* buf = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = 0;
    for (const DWORD lang : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
        n = FormatMessageW(flags, nullptr, err, lang, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
        if (n != 0) break;
    }
    if (n == 0 || buf == nullptr) return u"error " + decimal(static_cast<std::uint64_t>(err));
    Text reason(buf, buf + n);
    LocalFree(buf);
    while (!reason.empty() && (reason.back() == u'\r' || reason.back() == u'\n' ||
                               reason.back() == u' ' || reason.back() == u'.'))
        reason.pop_back();
    return reason;
}

namespace {

constexpr char16_t kNotRegularReason[] = u"Not a regular file";
// Every write lands at the end, even with another appender.
constexpr DWORD kAppendOnly = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The path rule's refusal of the report's path (a device's name, another's link where others
// write), else nothing.
std::optional<Text> refused_report(const Text& path) {
    const DWORD n = GetFullPathNameW(w(path), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    const DWORD got = n ? GetFullPathNameW(w(path), n, full.data(), nullptr) : 0;
    if (got == 0 || got >= n) return names_device(path) ? std::optional(tr(kNotRegularReason))
                                                        : std::nullopt;
    full.resize(got);
    return refused_path(Text(full.begin(), full.end()), PathUse::Report);
}

// Opens `path` with `access`, creating it, and keeps it only when it is a file on a disk; a
// path the rule refuses is not opened, and a device or a pipe is closed again (`*not_file` set,
// `*why` the reason).
HANDLE open_file(const Text& path, DWORD access, bool* not_file, Text* why) {
    *not_file = false;
    if (auto refused = refused_report(path)) {
        *not_file = true;
        *why = std::move(*refused);
        return INVALID_HANDLE_VALUE;
    }
    *why = tr(kNotRegularReason);
    HANDLE h = CreateFileW(w(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        *not_file = true;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// The `done` bytes written from `before` on are cut off again, as long as nothing has been
// appended after them (nothing can be while the run holds the lock). The line's own handle can
// only append, so a second one sets the end.
void take_back(const Text& path, LONGLONG before, DWORD done) {
    HANDLE h = CreateFileW(w(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{}, at{};
    at.QuadPart = before;
    if (GetFileSizeEx(h, &size) && size.QuadPart == before + static_cast<LONGLONG>(done) &&
        SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
        SetEndOfFile(h);
    CloseHandle(h);
}

// `bytes` appended on `h` (opened with FILE_APPEND_DATA and without FILE_WRITE_DATA: Windows and
// its shares put every write at the true end in one step; Wine asks the size and writes there,
// which the report's lock keeps from overlapping) and, where `check`, read back
// from where they landed. One WriteFile; one more only for the rest of a write cut short, which
// ends the bytes or says why they cannot be; then the part written is taken back. The size
// before and after tells where the bytes are, as long as no one else appends meanwhile: `check`
// only while the report's lock is held.
Written append_on(HANDLE h, const Text& path, std::string_view bytes, bool check) {
    LARGE_INTEGER before{};
    const bool sized = GetFileSizeEx(h, &before);
    DWORD done = 0, err = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                       nullptr)) {
            err = GetLastError();
            done += n;
            break;
        }
        if (n == 0) {
            err = ERROR_WRITE_FAULT;
            break;
        }
        done += n;
    }
    if (err != 0) {
        if (done > 0 && sized) take_back(path, before.QuadPart, done);
        return {false, system_reason(err)};
    }
    if (!check || !sized) return {};
    LARGE_INTEGER after{};
    bool same = GetFileSizeEx(h, &after) &&
                after.QuadPart == before.QuadPart + static_cast<LONGLONG>(bytes.size());
    std::string got(std::min<std::size_t>(bytes.size(), std::size_t{1} << 16), '\0');
    for (std::size_t at = 0; same && at < bytes.size();) {
        OVERLAPPED from{};
        const auto offset = static_cast<ULONGLONG>(before.QuadPart) + at;
        from.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        from.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min(got.size(), bytes.size() - at));
        same = ReadFile(h, got.data(), want, &n, &from) && n > 0 &&
               got.compare(0, n, bytes.substr(at, n)) == 0;
        at += n;
    }
    return same ? Written{} : Written{false, tr(kReadBackDiffers)};
}

// The report's lock, and the handle the run's bytes are appended on while it is held.
class HandleLock final : public ReportLock {
  public:
    HandleLock(HANDLE h, Text path, bool appends)
        : h_(h), path_(std::move(path)), appends_(appends) {}
    ~HandleLock() override {
        if (h_ != nullptr) CloseHandle(h_);  // the lock goes with its handle
    }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;
    std::optional<Written> append_and_release(std::string_view bytes) override {
        if (!appends_) return std::nullopt;
        Written w = append_on(h_, path_, bytes, true);
        if (!CloseHandle(std::exchange(h_, nullptr)) && w)
            w = {false, system_reason(GetLastError())};
        return w;
    }
    std::optional<Written> append_held(std::string_view bytes) override {
        if (!appends_ || h_ == nullptr) return std::nullopt;
        return append_on(h_, path_, bytes, true);
    }

  private:
    HANDLE h_;
    Text path_;
    bool appends_;
};

class Win32Host final : public Host {
  public:
    std::string encode(TextView text) override { return to_ansi(text); }

    Written append(const Text& path, std::string_view bytes) override {
        // A file another program holds without sharing fails here (sharing violation), which
        // is a failed line like any other: the caller shows its message and goes on.
        bool not_file = false;
        Text why;
        HANDLE h = open_file(path, kAppendOnly, &not_file, &why);
        if (not_file) return {false, why};
        if (h == INVALID_HANDLE_VALUE) return {false, system_reason(GetLastError())};
        // Without the lock: another run may append right after, so the size cannot tell where
        // these bytes went.
        Written w = append_on(h, path, bytes, false);
        if (!CloseHandle(h) && w) w = {false, system_reason(GetLastError())};
        return w;
    }

    Written can_append(const Text& path) override {
        if (auto refused = refused_report(path)) return {false, *refused};
        HANDLE h = CreateFileW(w(path), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            const bool disk = GetFileType(h) == FILE_TYPE_DISK;
            CloseHandle(h);
            return disk ? Written{} : Written{false, tr(kNotRegularReason)};
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_NOT_FOUND) return {false, system_reason(err)};
        // No file yet: a file of this process's own in the folder, deleted as it is closed,
        // since a share's or a medium's refusal shows in no flag of the folder. Named at random,
        // not by the process id: the machines on a share count their processes each on their
        // own, and two probing at once under one name would refuse each other.
        const auto slash = path.find_last_of(u"\\/");
        const Text folder = slash == Text::npos ? Text() : path.substr(0, slash + 1);
        DWORD why = ERROR_FILE_EXISTS;
        for (int tries = 0; tries < 3 && why == ERROR_FILE_EXISTS; ++tries) {
            const Text probe = folder + u"kadmar-" + decimal(system_random()) + u".tmp";
            h = CreateFileW(w(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                return {};
            }
            why = GetLastError();
        }
        return {false, system_reason(why)};
    }

    LockResult lock_report(const Text& path, std::chrono::milliseconds wait,
                           const std::function<void()>& between_tries) override {
        // The byte is far beyond the file's end, so the lock stands in the way of no read and
        // no append; it holds over SMB shares, and Wine turns it into a POSIX lock that Linux
        // runs and other Wine servers see. A handle that may append: Wine takes a read-only
        // handle's exclusive lock as a shared POSIX one, which the run of another Wine server
        // (another machine) shares. The run's bytes are appended and read back on it. A file
        // this user may only read is still locked, its write fails on its own.
        const auto start = std::chrono::steady_clock::now();
        bool not_file = false;
        bool appends = true;
        Text why;
        HANDLE h = open_file(path, kAppendOnly | FILE_READ_DATA, &not_file, &why);
        if (h == INVALID_HANDLE_VALUE && !not_file && GetLastError() == ERROR_ACCESS_DENIED) {
            appends = false;
            h = open_file(path, GENERIC_READ, &not_file, &why);
        }
        const auto opening = std::chrono::steady_clock::now() - start;
        if (not_file) return {LockResult::State::NoFile, nullptr, why, opening};
        if (h == INVALID_HANDLE_VALUE)
            return {LockResult::State::NoFile, nullptr, system_reason(GetLastError()), opening};
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(kReportLockOffset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(kReportLockOffset >> 32);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        LockBackoff pause(system_random());
        for (;;) {
            // Polling, not a blocking wait: it can be bounded, and under Wine a blocking wait
            // never wakes for a lock a Linux program lets go.
            if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
                return {LockResult::State::Held,
                        std::make_unique<HandleLock>(h, path, appends),
                        {},
                        opening};
            const DWORD err = GetLastError();
            if (err != ERROR_LOCK_VIOLATION) {
                CloseHandle(h);
                return {LockResult::State::Unlockable, nullptr, system_reason(err), opening};
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                CloseHandle(h);
                return {LockResult::State::TimedOut, nullptr, {}, opening};
            }
            if (between_tries) between_tries();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const auto next = std::chrono::duration_cast<std::chrono::milliseconds>(pause.next());
            Sleep(static_cast<DWORD>(std::max<long long>(0, std::min(next, left).count())));
        }
    }

    bool file_exists(const Text& path) override {
        const DWORD a = GetFileAttributesW(w(path));
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::optional<std::uint64_t> file_size(const Text& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(w(path), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::nullopt;
        return std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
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

    bool folder_writable(const Text& folder) override {
        // A share's or a medium's own refusal shows in no flag of the folder: try a file.
        Text probe = folder;
        if (!probe.empty() && probe.back() != u'\\' && probe.back() != u'/') probe += u'\\';
        probe += u"kadmar-" + decimal(static_cast<std::uint64_t>(GetCurrentProcessId())) + u".tmp";
        const HANDLE h = CreateFileW(w(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    Text user_folder() override {
        wchar_t buf[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buf)))
            return {};
        const std::wstring s(buf);
        return Text(s.begin(), s.end());
    }

    std::optional<Text> open_report(const Text& windows_dir, const Text& report_path) override {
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
            return std::nullopt;
        }
        return fill(tr(u"Notepad did not start (error %1)"),
                    {decimal(static_cast<std::uint64_t>(GetLastError()))});
    }

    char16_t path_separator() const override { return u'\\'; }

    // The window has no console: there the note goes nowhere, as a box would ask a question.
    void note(const Text& line) override { put_line(STD_ERROR_HANDLE, line); }
};

}  // namespace

std::uint64_t system_random() {
    std::uint64_t r = 0;
    if (RtlGenRandom(&r, sizeof r)) return r;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

Host& system_host() {
    static Win32Host host;
    return host;
}

}  // namespace kadmar
