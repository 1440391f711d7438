#pragma once
// Windows' own DLLs, from the system folder only. A DLL that is not one of Windows' KnownDLLs is
// looked for in the program's folder first, so a program run from a share anyone can write
// would load an MPR.DLL put beside it: such DLLs are not imported but bound here when first
// needed.
#include <windows.h>

namespace kadmar {

// From here on every DLL the process loads by name (the system's own loads included) comes from
// the system folder, and the non-KnownDLLs the program uses (MPR, IPHLPAPI, WINSPOOL) are loaded
// from there at once. Called first thing; where Windows lacks SetDefaultDllDirectories (a
// Windows 7 without its update), full paths take its place.
void restrict_dll_search();

// The address of `function` in the system DLL `dll` ("mpr.dll"), loaded from the system folder;
// nullptr when either is missing.
FARPROC system_function(const wchar_t* dll, const char* function);

// The same, typed as the function's declaration: system_function<decltype(&F)>(dll, "F").
template <class Pointer>
Pointer system_function(const wchar_t* dll, const char* function) {
    return reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(system_function(dll, function)));
}

}  // namespace kadmar
