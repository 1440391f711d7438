#pragma once
// The main window of this platform: shows Форма1 and returns when it has closed.
namespace kadmar {

int run_window(int argc, char** argv);

}  // namespace kadmar
