// Stands in for a DLL that someone put beside kadmar.exe under the name of one of Windows' own
// (MPR.DLL, IPHLPAPI.DLL, WINSPOOL.DRV, COMCTL32.DLL): it exports what a program imports from
// those, so that a program importing them would start with it, and loading it leaves a mark in
// the file %KADMAR_PLANTED_MARK%.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t mark[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"KADMAR_PLANTED_MARK", mark, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return TRUE;
    const HANDLE h = CreateFileW(mark, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return TRUE;
    DWORD done = 0;
    WriteFile(h, "loaded\r\n", 8, &done, nullptr);
    CloseHandle(h);
    return TRUE;
}

// Each answers as the real one does when it has nothing to give.
#define PLANTED extern "C" __declspec(dllexport)
PLANTED DWORD WINAPI WNetGetConnectionW(LPCWSTR, LPWSTR, LPDWORD) {
    return ERROR_NOT_CONNECTED;
}
PLANTED DWORD WINAPI GetIpAddrTable(PVOID, PULONG, BOOL) {
    return ERROR_NOT_SUPPORTED;
}
PLANTED DWORD WINAPI GetIpForwardTable(PVOID, PULONG, BOOL) {
    return ERROR_NOT_SUPPORTED;
}
PLANTED HANDLE WINAPI IcmpCreateFile() {
    return INVALID_HANDLE_VALUE;
}
PLANTED BOOL WINAPI IcmpCloseHandle(HANDLE) {
    return FALSE;
}
PLANTED DWORD WINAPI IcmpParseReplies(LPVOID, DWORD) {
    return 0;
}
PLANTED DWORD WINAPI IcmpSendEcho2(HANDLE, HANDLE, PVOID, PVOID, ULONG, LPVOID, WORD, PVOID, LPVOID,
                                   DWORD, DWORD) {
    return 0;
}
PLANTED BOOL WINAPI GetDefaultPrinterW(LPWSTR, LPDWORD) {
    return FALSE;
}
PLANTED BOOL WINAPI InitCommonControlsEx(const void*) {
    return FALSE;
}
PLANTED LRESULT WINAPI DefSubclassProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
PLANTED BOOL WINAPI SetWindowSubclass(HWND, void*, UINT_PTR, DWORD_PTR) {
    return FALSE;
}
PLANTED BOOL WINAPI RemoveWindowSubclass(HWND, void*, UINT_PTR) {
    return FALSE;
}
