#pragma once
// Window mode on Linux: the display is checked, then the window module is loaded and run.
namespace kadmar {

// The exit status of window mode; 2 without the window module or a display to show it on.
int start_window(int argc, char** argv);

}  // namespace kadmar
