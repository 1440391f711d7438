// The window module's one export: what the program calls after loading it.
#include "ui/window.h"

extern "C" __attribute__((visibility("default"))) int kadmar_run_window(
    int argc, char** argv, kadmar::Host& host, kadmar::ReportSources sources) {
    return kadmar::run_window(argc, argv, host, std::move(sources));
}

// The program calls it through this type.
[[maybe_unused]] static constexpr kadmar::WindowEntry kEntry = &kadmar_run_window;
