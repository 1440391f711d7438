// The workbook of kadmar.exe: libxlsxwriter linked in, writing into a file of the user's
// temporary folder that is read back and removed.
#include <windows.h>

#include "base/host_win32.h"
#include "base/messages.h"
#include "view/xlsx.h"
#include "view/xlsx_library.h"

namespace kadmar {
namespace {

// The order is that of XlsxApi's members. Some share a type, such as set_bold and set_text_wrap,
// so swapping those would still compile.
const XlsxApi kLinked{&workbook_new_opt,        &workbook_add_worksheet,  &workbook_add_format,
                      &format_set_bold,         &format_set_num_format,   &format_set_text_wrap,
                      &format_set_align,        &worksheet_write_string,  &worksheet_write_number,
                      &worksheet_freeze_panes,  &worksheet_set_column,    &worksheet_set_row,
                      &worksheet_set_landscape, &worksheet_set_paper,     &worksheet_fit_to_pages,
                      &worksheet_repeat_rows,   &worksheet_set_footer,    &workbook_close,
                      &lxw_strerror};

// The library opens its files by ANSI name (fopen): a path that the ANSI code page cannot spell
// is given in its short form, which can always be.
std::string ansi_name(const std::wstring& path) {
    // Gives an empty string when a character has no place in the code page. Best-fit is off, since
    // a look-alike letter would name a different file.
    auto spelled = [](const std::wstring& p) -> std::string {
        BOOL lost = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, p.c_str(),
                                          static_cast<int>(p.size()), nullptr, 0, nullptr, &lost);
        if (n <= 0 || lost) return {};
        std::string out(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, p.c_str(), static_cast<int>(p.size()),
                            out.data(), n, nullptr, &lost);
        return lost ? std::string() : out;
    };
    if (std::string s = spelled(path); !s.empty()) return s;
    // The first call returns the size with the terminator, the second the length without it: 12,
    // then 11, for a short path of 11 characters. got >= n means the path grew in between. The
    // path must exist, so a file has to be created before its name is spelled here.
    const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    std::wstring short_path(n, L'\0');
    const DWORD got = n ? GetShortPathNameW(path.c_str(), short_path.data(), n) : 0;
    if (got == 0 || got >= n) return {};
    short_path.resize(got);
    return spelled(short_path);
}

// Holds the path twice: wide for the Windows calls here, ANSI for the library's fopen.
class TempScratch final : public XlsxScratch {
  public:
    TempScratch(std::wstring path, std::string name, std::string folder)
        : path_(std::move(path)), name_(std::move(name)), folder_(std::move(folder)) {}
    // LibraryFile closes its workbook before this member goes, so the library no longer holds the
    // file open.
    ~TempScratch() override { DeleteFileW(path_.c_str()); }
    const char* name() const override { return name_.c_str(); }
    const char* folder() const override { return folder_.c_str(); }
    std::variant<std::string, Text> bytes() override {
        const HANDLE h = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return fill(tr(u"cannot write the workbook: %1"), {system_reason(GetLastError())});
        std::string bytes;
        char buffer[1 << 16];
        DWORD got = 0;
        bool ok = true;
        // A successful read of zero bytes is the end of the file; false is an error.
        while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr)) && got > 0)
            bytes.append(buffer, got);
        // Taken before CloseHandle, which may overwrite it.
        const DWORD err = GetLastError();
        CloseHandle(h);
        if (!ok) return fill(tr(u"cannot write the workbook: %1"), {system_reason(err)});
        return bytes;
    }

  private:
    std::wstring path_;
    std::string name_, folder_;
};

}  // namespace

std::variant<std::unique_ptr<XlsxFile>, Text> start_xlsx() {
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    // Only 1 to MAX_PATH is a length: 0 is a failure, a larger value the size needed, and both
    // leave the folder empty.
    const std::wstring folder(dir, n > 0 && n <= MAX_PATH ? n : 0);
    wchar_t file[MAX_PATH];
    const std::string ansi_folder = ansi_name(folder);
    // The file is made last, so a failure of the earlier checks leaves nothing on disk. The 0 asks
    // Windows to pick a unique name and create the empty file.
    if (folder.empty() || ansi_folder.empty() || !GetTempFileNameW(folder.c_str(), L"kdx", 0, file))
        return fill(tr(u"cannot make a temporary file in %1"),
                    {Text(folder.begin(), folder.end())});
    const std::wstring path(file);
    // From here the scratch owns the file, so the early return below removes it too.
    auto scratch = std::make_unique<TempScratch>(path, ansi_name(path), ansi_folder);
    if (scratch->name()[0] == '\0')
        return fill(tr(u"cannot make a temporary file in %1"),
                    {Text(folder.begin(), folder.end())});
    return start_library_xlsx(kLinked, std::move(scratch));
}

}  // namespace kadmar
