#pragma once
// The main window of this platform: shows Форма1 and returns when it has closed.
#include "app/host.h"
#include "app/run/sources.h"

namespace kadmar {

int run_window(int argc, char** argv, Host& host, ReportSources sources);

}  // namespace kadmar
