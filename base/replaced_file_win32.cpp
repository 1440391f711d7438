/*
 * Writes new content to a temporary file beside the target and moves it over the target on commit,
 * so the old file stays in place until the new one is complete. The order is open, write, then
 * commit or discard; the destructor discards whatever was not committed. A global copy of the
 * temporary path, guarded by an atomic flag, lets a console handler delete that file when the
 * process is being ended.
 */
#include <windows.h>

#include <atomic>
#include <string>

#include "base/host_win32.h"
#include "base/replaced_file.h"

namespace kadmar {
namespace {

// The temporary file the console's Ctrl+C, Ctrl+Break or close removes: one at a time.
wchar_t g_pending[32768 + 64];
std::atomic<bool> g_armed{false};

// The system runs this on a thread of its own, hence the atomic flag; the exchange lets one event
// at most do the deletion.
BOOL WINAPI remove_pending(DWORD) {
    // Marked for deletion now, gone when the process closes its handle on the way out.
    if (g_armed.exchange(false)) DeleteFileW(g_pending);
    return FALSE;  // the next handler: the process ends as it would have
}

}  // namespace

struct ReplacedFile::State {
    std::wstring path, temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    bool failed = false;
    bool handler = false;

    // Harmless when repeated: the handler is unregistered only if this object registered it.
    void disarm() {
        g_armed = false;
        if (handler) SetConsoleCtrlHandler(remove_pending, FALSE);
        handler = false;
    }
};

ReplacedFile::ReplacedFile(const Text& path) : state_(std::make_unique<State>()) {
    state_->path.assign(path.begin(), path.end());
}

ReplacedFile::~ReplacedFile() {
    discard();
}

bool ReplacedFile::open() {
    State& s = *state_;
    // The colon counts too: "C:a.txt" splits into "C:" and "a.txt", giving "C:.a.txt.812.0.tmp"
    // for process 812 at the first attempt.
    const auto slash = s.path.find_last_of(L"/\\:");
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : s.path.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? s.path : s.path.substr(slash + 1);
    if (name.empty()) {
        s.error = ERROR_DIRECTORY;
        return false;
    }
    // In the same folder, so the rename stays on one volume.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring temp = folder + L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) +
                            L"." + std::to_wstring(attempt) + L".tmp";
        // Equality is refused as well, since the terminating NUL needs a place in g_pending.
        if (temp.size() >= std::size(g_pending)) {
            s.error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        // CREATE_NEW fails on a name already taken, and the loop tries the next number.
        // FILE_SHARE_DELETE lets the handler delete the file while this handle is open.
        const HANDLE file =
            CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            s.error = GetLastError();
            if (s.error == ERROR_FILE_EXISTS || s.error == ERROR_ALREADY_EXISTS) continue;
            return false;
        }
        s.file = file;
        s.temp = std::move(temp);
        s.temp.copy(g_pending, s.temp.size());
        g_pending[s.temp.size()] = L'\0';
        // Raised only once the path is complete, as the handler may read it at any moment after.
        g_armed = true;
        s.handler = SetConsoleCtrlHandler(remove_pending, TRUE) != 0;
        return true;
    }
    s.error = ERROR_FILE_EXISTS;
    return false;
}

bool ReplacedFile::write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty()) {
        DWORD done = 0;
        if (!WriteFile(s.file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) ||
            done == 0) {
            s.error = GetLastError();
            s.failed = true;
            return false;
        }
        bytes.remove_prefix(done);
    }
    return true;
}

bool ReplacedFile::failed() const {
    return state_->failed;
}

bool ReplacedFile::commit() {
    State& s = *state_;
    // The reason of a failed write survives, because discard leaves the error alone.
    if (s.failed || s.file == INVALID_HANDLE_VALUE) {
        discard();
        return false;
    }
    bool ok = FlushFileBuffers(s.file) != 0;
    // Read before CloseHandle, which could change the last error.
    if (!ok) s.error = GetLastError();
    CloseHandle(s.file);
    s.file = INVALID_HANDLE_VALUE;
    if (ok && !MoveFileExW(s.temp.c_str(), s.path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        s.error = GetLastError();
    }
    if (!ok) DeleteFileW(s.temp.c_str());
    // With the name cleared, the destructor's discard has nothing left to delete.
    s.temp.clear();
    s.disarm();
    return ok;
}

void ReplacedFile::discard() {
    State& s = *state_;
    if (s.file != INVALID_HANDLE_VALUE) CloseHandle(s.file);
    s.file = INVALID_HANDLE_VALUE;
    if (!s.temp.empty()) DeleteFileW(s.temp.c_str());
    s.temp.clear();
    s.disarm();
}

Text ReplacedFile::error() const {
    return system_reason(state_->error);
}

}  // namespace kadmar
