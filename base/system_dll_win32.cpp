#include "base/system_dll_win32.h"

#include <atomic>
#include <string>

namespace kadmar {
namespace {

std::atomic<bool> g_search_restricted{false};

HMODULE load_system_dll(const wchar_t* dll) {
    if (g_search_restricted.load())
        return LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    // Its own imports are then looked for beside it, in the system folder, before anywhere else.
    const std::wstring path = std::wstring(folder, n) + L"\\" + dll;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

void restrict_dll_search() {
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set = kernel ? reinterpret_cast<SetDirectories>(reinterpret_cast<void (*)()>(
                                  GetProcAddress(kernel, "SetDefaultDllDirectories")))
                            : nullptr;
    if (set && set(LOAD_LIBRARY_SEARCH_SYSTEM32)) g_search_restricted.store(true);
    // Loaded now, from the system folder, so that a system DLL that later loads one of them by
    // name (Wine's ws2_32 loads IPHLPAPI for a host name's lookup) finds it loaded already and
    // never looks in the program's folder, with or without SetDefaultDllDirectories.
    for (const wchar_t* dll : {L"mpr.dll", L"iphlpapi.dll", L"winspool.drv"}) load_system_dll(dll);
}

FARPROC system_function(const wchar_t* dll, const char* function) {
    // Loaded for good: a function handed out stays valid for the life of the process.
    const HMODULE module = load_system_dll(dll);
    return module ? GetProcAddress(module, function) : nullptr;
}

}  // namespace kadmar
