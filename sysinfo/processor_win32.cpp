// The processor on Windows: its name as the system records it, the type code as the fallback.
#include <windows.h>

#include "sysinfo/processor.h"

namespace kadmar {

ProcessorFacts read_processor() {
    ProcessorFacts p;
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof name[0];  // room for a NUL the value may lack
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                      KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        if (RegQueryValueExW(key, L"ProcessorNameString", nullptr, &type,
                             reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // Some processors pad their name with blanks in front.
            const Text value = trim_blanks(FUN_Trim_Null(
                Text(reinterpret_cast<const char16_t*>(name), size / sizeof name[0]) + u'\0'));
            if (!value.empty()) p.name = value;
        }
        RegCloseKey(key);
    }
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    p.type = info.dwProcessorType;
    return p;
}

}  // namespace kadmar
