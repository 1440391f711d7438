#pragma once
// The main window of this platform: shows Форма1 and returns when it has closed.
#include "base/host.h"
#include "report/sources.h"

namespace kadmar {

int run_window(int argc, char** argv, Host& host, ReportSources sources);

// On Linux the window is a module of the program, loaded for window mode only, so that a run
// without a window maps no GUI library. It exports run_window under kWindowEntry.
inline constexpr char kWindowModule[] = "kadmar-window.so";
inline constexpr char kWindowEntry[] = "kadmar_run_window";
using WindowEntry = int (*)(int argc, char** argv, Host& host, ReportSources sources);

}  // namespace kadmar
