#include "base/system_dll_win32.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "tests/support/win32_temp.h"

namespace kadmar {
namespace {

std::wstring lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::string utf8(const std::wstring& w) {
    return to_utf8(test::text(w));
}

std::wstring system_folder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return lower(folder);
}

// The non-KnownDLLs the program uses are loaded from the system folder as it starts, so that a
// later load by name, the system's own included, finds them there.
TEST(SystemDll, TheProgramsOthersAreLoadedFromTheSystemFolder) {
    restrict_dll_search();
    for (const wchar_t* dll : {L"mpr.dll", L"iphlpapi.dll", L"winspool.drv"}) {
        const HMODULE module = GetModuleHandleW(dll);
        ASSERT_NE(module, nullptr) << utf8(dll);
        wchar_t path[MAX_PATH] = {};
        ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
        const std::wstring p = lower(path);
        EXPECT_EQ(p.substr(0, p.find_last_of(L'\\')), system_folder()) << utf8(path);
    }
}

// A function is found in the system folder's DLL only: not in a DLL beside the program, not
// where the DLL or the function is missing.
TEST(SystemDll, FunctionsComeFromTheSystemFolderOnly) {
    restrict_dll_search();
    // A copy of a system DLL beside this program, under a name the system folder lacks.
    const Text beside = test::module_folder() + u"\\kadmar-beside.dll";
    ASSERT_TRUE(
        CopyFileW((system_folder() + L"\\mpr.dll").c_str(), test::wide(beside).c_str(), FALSE));
    struct Case {
        const wchar_t* dll;
        const char* function;
        bool found;
    } cases[] = {
        {L"mpr.dll", "WNetGetConnectionW", true},
        {L"iphlpapi.dll", "IcmpSendEcho2", true},
        {L"winspool.drv", "GetDefaultPrinterW", true},
        {L"mpr.dll", "KadmarNoSuchFunction", false},
        {L"kadmar-no-such.dll", "WNetGetConnectionW", false},
        {L"kadmar-beside.dll", "WNetGetConnectionW", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(system_function(c.dll, c.function) != nullptr, c.found)
            << utf8(c.dll) << " " << c.function;
    EXPECT_EQ(GetModuleHandleW(L"kadmar-beside.dll"), nullptr);
    DeleteFileW(test::wide(beside).c_str());
}

}  // namespace
}  // namespace kadmar
