/*
 * Checks the Windows folder picker twice: its callback alone, then the real shell dialog. For the
 * callback, a hidden window stands in for the dialog and keeps the messages sent to it, so each
 * test calls the callback directly and then reads back their order, parameters and text. For the
 * dialog, a helper is armed before the blocking call, presses one button and keeps the texts it
 * saw. Paths that come from the system are compared without regard to case.
 */
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <string>
#include <vector>

#include "folder/browse_win32.h"
#include "folder/choice.h"
#include "tests/support/win32_dialogs.h"

namespace kadmar {
namespace {

// A window that notes the messages the callback sends to "the dialog".
class Recorder {
  public:
    struct Sent {
        UINT msg;
        WPARAM wp;
        std::wstring text;
    };
    Recorder() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KadmarRecorder";
        // Each Recorder registers the same class name again. From the second one on the call fails
        // because the class exists, and CreateWindowW uses the one already registered, so the
        // result is not looked at.
        RegisterClassW(&wc);
        hwnd = CreateWindowW(L"KadmarRecorder", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
        // The window is tied to this object only after it has been created. Messages sent during
        // creation find a null pointer in proc and are not recorded, so `sent` starts empty. The
        // address must stay valid until DestroyWindow, so a Recorder has to stay where it was
        // built.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Recorder() { DestroyWindow(hwnd); }
    HWND hwnd;
    std::vector<Sent> sent;

  private:
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        // Only for these three messages is lp known to point to wide text, so the cast below
        // depends on this test. The text is copied into `sent` at once, as the sender's buffer
        // need not outlive the call.
        if (self != nullptr &&
            (m == BFFM_SETSELECTIONW || m == BFFM_SETSTATUSTEXTW || m == WM_SETTEXT))
            self->sent.push_back({m, wp, reinterpret_cast<const wchar_t*>(lp)});
        return DefWindowProcW(h, m, wp, lp);
    }
};

std::wstring windows_dir() {
    wchar_t buf[MAX_PATH] = {};
    GetWindowsDirectoryW(buf, MAX_PATH);
    return buf;
}

TEST(BrowseCallback, OpeningSelectsTheStartAndSetsTheCaption) {
    Recorder dlg;
    const std::wstring start = L"C:\\Мои документы";
    // The start folder reaches the callback through its last parameter, as the shell passes the
    // caller's own data.
    FUN_Browse_Callback(dlg.hwnd, BFFM_INITIALIZED, 0, reinterpret_cast<LPARAM>(start.c_str()));
    ASSERT_EQ(dlg.sent.size(), 2u);
    EXPECT_EQ(dlg.sent[0].msg, static_cast<UINT>(BFFM_SETSELECTIONW));
    EXPECT_EQ(dlg.sent[0].wp, static_cast<WPARAM>(TRUE));  // a path, not an item
    EXPECT_EQ(dlg.sent[0].text, start);
    EXPECT_EQ(dlg.sent[1].msg, static_cast<UINT>(WM_SETTEXT));
    EXPECT_EQ(dlg.sent[1].text, L"Выбор нужной папки.");
}

TEST(BrowseCallback, SelectionShowsPathOrDisplayNameInTheStatusLine) {
    PIDLIST_ABSOLUTE folder = nullptr, computer = nullptr;
    ASSERT_EQ(SHParseDisplayName(windows_dir().c_str(), nullptr, &folder, 0, nullptr), S_OK);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
    SHFILEINFOW info{};
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(computer), 0, &info, sizeof info,
                   SHGFI_DISPLAYNAME | SHGFI_PIDL);
    const std::wstring computer_name = info.szDisplayName;
    ASSERT_FALSE(computer_name.empty());

    struct Case {
        const char* what;
        PIDLIST_ABSOLUTE item;
        std::wstring status;
    } cases[] = {
        {"a folder shows its path", folder, windows_dir()},
        {"a virtual item shows its display name", computer, computer_name},
    };
    for (const auto& c : cases) {
        // A new Recorder for each case keeps the count of one message exact.
        Recorder dlg;
        FUN_Browse_Callback(dlg.hwnd, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(c.item), 0);
        ASSERT_EQ(dlg.sent.size(), 1u) << c.what;
        EXPECT_EQ(dlg.sent[0].msg, static_cast<UINT>(BFFM_SETSTATUSTEXTW)) << c.what;
        EXPECT_EQ(dlg.sent[0].wp, 0u) << c.what;
        EXPECT_EQ(_wcsicmp(dlg.sent[0].text.c_str(), c.status.c_str()), 0) << c.what;
    }
    CoTaskMemFree(folder);
    CoTaskMemFree(computer);
}

TEST(BrowseCallback, OtherMessagesDoNothing) {
    Recorder dlg;
    const std::wstring start = L"C:\\";
    // 1 and 2 are left out because they are BFFM_INITIALIZED and BFFM_SELCHANGED, the two messages
    // the tests above show being answered.
    for (UINT m : {0u, 3u, 4u, 5u, 100u})
        FUN_Browse_Callback(dlg.hwnd, m, 0, reinterpret_cast<LPARAM>(start.c_str()));
    EXPECT_TRUE(dlg.sent.empty());
}

// The real dialog, answered from its own message loop. The start stays under C:, where the
// dialog preselects it.
TEST(BrowseDialog, OpensOnTheStartWithCaptionPromptAndStatus) {
    // The shell's dialog needs COM in a single-threaded apartment on the thread that shows it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring start = windows_dir();
    struct Case {
        int button;
        bool chosen;
    } cases[] = {{IDOK, true}, {IDCANCEL, false}};
    for (const auto& c : cases) {
        // Must exist before the next line, which does not return until the dialog is closed.
        test::DialogAnswer answer(L"Выбор нужной папки.", c.button);
        const auto result = browse_folder_dialog(nullptr, Text(start.begin(), start.end()));
        ASSERT_TRUE(answer.seen());
        EXPECT_TRUE(answer.has_text(L"Укажите нужную папку:"));
        bool status = false;
        for (const auto& t : answer.texts()) status |= _wcsicmp(t.c_str(), start.c_str()) == 0;
        EXPECT_TRUE(status) << "the status line shows the selected start";
        ASSERT_EQ(result.has_value(), c.chosen);
        if (c.chosen) {
            EXPECT_EQ(_wcsicmp(reinterpret_cast<const wchar_t*>(result->c_str()), start.c_str()),
                      0);
            // Then the rules of the core: a folder gets its backslash.
            EXPECT_EQ(browse_result(u"x", result, u'\\').back(), u'\\');
        }
    }
    CoUninitialize();
}

}  // namespace
}  // namespace kadmar
