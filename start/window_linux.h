#pragma once
// Window mode on Linux: the display is checked, then the window module is loaded and run.
#include "start/facts_run.h"

namespace kadmar {

// The exit status of window mode; 2 without the window module or a display to show it on.
// `facts`: what --facts asked of each run the window makes.
int start_window(int argc, char** argv, const FactsOptions& facts);

}  // namespace kadmar
