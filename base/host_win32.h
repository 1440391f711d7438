#pragma once
// What the Windows program needs beside the Host: lines on its standard streams.
#include <windows.h>

#include "base/text.h"

namespace kadmar {

// `line` and CR LF on the standard handle `which` (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE): through
// WriteConsoleW on a console, so that Cyrillic survives any console code page, else as UTF-8
// bytes. Nothing where the process has no such handle.
void put_line(DWORD which, TextView line);

// The system's words for the error `err` ("Access is denied"), in English where the system has
// them; "error N" only where it has none.
Text system_reason(DWORD err);

}  // namespace kadmar
