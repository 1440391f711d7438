/*
 * Carries test data between Text and the Windows API, whose wide strings hold the same 16-bit
 * units, so conversion is a plain copy. The file helpers convert a path for each call and report
 * failure through their result instead of throwing. TempFolder claims a new folder in its
 * constructor, hands out paths below it and empties it in its destructor, so handles opened inside
 * must be closed before it goes out of scope.
 */
#pragma once
// A fresh folder under %TEMP% for one test, removed with everything in it afterwards; and file
// helpers that use the wide Windows API, so paths may hold any character.
#include <windows.h>

#include <string>

#include "base/text.h"

namespace kadmar::test {

inline std::wstring wide(const Text& t) {
    return std::wstring(t.begin(), t.end());
}
inline Text text(const std::wstring& s) {
    return Text(s.begin(), s.end());
}

inline std::string read_bytes(const Text& path) {
    std::string out;
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

inline bool write_bytes(const Text& path, const std::string& bytes) {
    HANDLE h =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
    return ok && done == bytes.size();
}

inline Text module_folder() {
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf);
    return text(p.substr(0, p.find_last_of(L'\\')));
}

class TempFolder {
  public:
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        // CreateDirectoryW fails on a name already taken, so the number rises until a fresh folder
        // is made; after 1000 failures path_ stays empty.
        for (unsigned i = 0; i < 1000 && path_.empty(); ++i) {
            std::wstring p = std::wstring(base) + L"kadmar test " +
                             std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
            if (CreateDirectoryW(p.c_str(), nullptr)) path_ = text(p);
        }
    }
    ~TempFolder() { remove(wide(path_)); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const Text& path() const { return path_; }
    Text operator/(const Text& name) const { return path_ + u"\\" + name; }

  private:
    static void remove(const std::wstring& dir) {
        // An empty name means no folder was made; without this return the pattern would be "\*",
        // the root of the current drive.
        if (dir.empty()) return;
        WIN32_FIND_DATAW f;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = f.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring p = dir + L"\\" + name;
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove(p);
                else
                    DeleteFileW(p.c_str());
            } while (FindNextFileW(h, &f));
            // The search handle keeps the folder in use, so it is closed before RemoveDirectoryW.
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }
    Text path_;
};

// What the system says for `err`, in English, without its final full stop.
inline Text os_text(DWORD err) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, err, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // When the system has no message n is 0 and buf stays null, which makes an empty text.
    Text t(buf, buf + n);
    LocalFree(buf);
    while (!t.empty() &&
           (t.back() == u'\r' || t.back() == u'\n' || t.back() == u' ' || t.back() == u'.'))
        t.pop_back();
    return t;
}

}  // namespace kadmar::test
