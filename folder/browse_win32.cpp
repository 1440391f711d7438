/*
 * Runs the shell's folder dialog and turns the chosen item into a path. The start folder travels
 * as callback data: the shell hands it to FUN_Browse_Callback while the modal call is still
 * running, and the callback steers the dialog by sending it messages. Once the dialog closes, the
 * returned item list is converted to a path and freed.
 */
#include "folder/browse_win32.h"

#include <shellapi.h>
#include <shlobj.h>

#include "folder/choice.h"

namespace kadmar {
namespace {

const wchar_t* w(const char16_t* t) {
    return reinterpret_cast<const wchar_t*>(t);
}

// What stands before the first NUL of a path buffer.
Text before_nul(const wchar_t* buf) {
    std::size_t n = 0;
    while (n < MAX_PATH && buf[n] != L'\0') ++n;
    return Text(buf, buf + n);
}

}  // namespace

int CALLBACK FUN_Browse_Callback(HWND dialog, UINT message, LPARAM param, LPARAM data) {
    switch (message) {
        case BFFM_INITIALIZED:
            // TRUE marks the data as a path string; FALSE would have it read as an item list.
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
            SendMessageW(dialog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w(kBrowseCaption)));
            break;
        case BFFM_SELCHANGED: {
            const auto item = reinterpret_cast<PCIDLIST_ABSOLUTE>(param);
            wchar_t buf[MAX_PATH] = {};
            if (!SHGetPathFromIDListW(item, buf)) buf[0] = L'\0';
            if (buf[0] == L'\0') {
                SHFILEINFOW info{};
                // SHGFI_PIDL makes the shell read the first argument as an item list, hence the
                // cast.
                if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(item), 0, &info, sizeof info,
                                   SHGFI_DISPLAYNAME | SHGFI_PIDL))
                    lstrcpynW(buf, info.szDisplayName, MAX_PATH);
            }
            buf[MAX_PATH - 1] = L'\0';
            SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(buf));
            break;
        }
        default:
            break;
    }
    return 0;
}

std::optional<Text> browse_folder_dialog(HWND owner, const Text& start) {
    // Must live until SHBrowseForFolderW returns, since the callback gets only a pointer to it.
    const std::wstring data(start.begin(), start.end());
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = w(kBrowsePrompt);
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;  // 5
    info.lpfn = &FUN_Browse_Callback;
    info.lParam = reinterpret_cast<LPARAM>(data.c_str());
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (item == nullptr) return std::nullopt;
    wchar_t buf[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(item, buf)) buf[0] = L'\0';
    CoTaskMemFree(item);
    return before_nul(buf);
}

}  // namespace kadmar
