// kadmar.exe --read FILE... --into DB: the report files opened by their full path, the store an
// SQLite file (a server's store is the Linux program's).
#include <windows.h>

#include <memory>

#include "base/host_win32.h"
#include "base/messages.h"
#include "store/engines_win32.h"
#include "store/into.h"
#include "store/store_target.h"

namespace kadmar {
namespace {

// The units are copied one for one, which works because wchar_t is 16 bits on Windows and holds
// UTF-16, as Text does.
std::wstring wide(const std::string& utf8) {
    const Text t = from_utf8(utf8);
    return std::wstring(t.begin(), t.end());
}

std::string narrow(const std::wstring& w) {
    return to_utf8(Text(w.begin(), w.end()));
}

class OpenFile final : public SourceFile {
  public:
    // Takes over the handle, which the destructor closes. The identity is the volume's serial
    // number and the 64-bit file index: high 2 and low 5 make 8589934597. Hard links to one file
    // share it.
    OpenFile(HANDLE h, std::string path, const BY_HANDLE_FILE_INFORMATION& info)
        : h_(h),
          path_(std::move(path)),
          identity_(std::to_string(info.dwVolumeSerialNumber) + ":" +
                    std::to_string((std::uint64_t{info.nFileIndexHigh} << 32) |
                                   info.nFileIndexLow)) {}
    ~OpenFile() override { CloseHandle(h_); }
    const std::string& path() const override { return path_; }
    std::string identity() const override { return identity_; }
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buffer,
                                       std::size_t size) override {
        // The handle is not opened for overlapped use, so the read still blocks, but it starts at
        // the offset given here. 5 GiB splits into OffsetHigh 1 and Offset 1073741824.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        // Capped at 1 GiB, as a size of 4 GiB would become 0 in a DWORD and the read would look
        // like the end of the file. A caller may thus get less than it asked for.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (ReadFile(h_, buffer, want, &got, &at)) return got;
        // With an explicit offset, a read at or past the end fails with this error; it is turned
        // into 0, which is what the Linux side returns there.
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return std::nullopt;
    }

  private:
    HANDLE h_;
    std::string path_;
    std::string identity_;
};

}  // namespace

std::unique_ptr<SourceFile> open_source(const std::string& file, std::string& why) {
    const std::wstring name = wide(file);
    // The first call gives the size with the terminator, the second the length without it: for
    // "C:\r.txt" 9, then 8. So a result of n or more means the path did not fit.
    const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    const DWORD got = n ? GetFullPathNameW(name.c_str(), n, full.data(), nullptr) : 0;
    if (got == 0 || got >= n) {
        why = to_utf8(system_reason(GetLastError()));
        return nullptr;
    }
    full.resize(got);
    // Others go on appending while the file is read.
    const HANDLE h = CreateFileW(full.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = to_utf8(system_reason(GetLastError()));
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The order matters: pipes and consoles are turned away by type first, and the attributes are
    // read only once info has been filled.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = "not a regular file";
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<OpenFile>(h, narrow(full), info);
}

std::string path_beside(const std::string& file, const char* name) {
    // Either separator may come last, so both are searched for; without one the name stands alone.
    const auto slash = file.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + name;
}

Text shown_name(const std::string& native) {
    return from_utf8(native);
}

std::unique_ptr<Database> open_import_store(const std::string& target,
                                            std::chrono::milliseconds,
                                            const std::function<void()>& shared) {
    // A server's store is refused before anything is opened, and read_into turns the error into a
    // message and status 2. The lock wait has no use here and stays unnamed.
    if (is_postgres_uri(target)) throw StoreError(to_utf8(server_store_is_linux()));
    return open_sqlite(target, [&](const std::string&) { shared(); });
}

}  // namespace kadmar
