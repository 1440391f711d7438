// The window module's one export: what the program calls after loading it.
#include "base/messages.h"
#include "ui/window.h"

extern "C" __attribute__((visibility("default"))) int kadmar_run_window(
    int argc, char** argv, kadmar::Host& host, kadmar::ReportSources sources) {
    // The module has its own copy of the ground: its notes speak the program's language too.
    kadmar::set_messages_language(kadmar::messages_language_of_this_process());
    return kadmar::run_window(argc, argv, host, std::move(sources));
}

// The program calls it through this type.
[[maybe_unused]] static constexpr kadmar::WindowEntry kEntry = &kadmar_run_window;
