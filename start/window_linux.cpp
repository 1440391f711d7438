// Window mode on Linux. Without a display the toolkit would abort the program, so the display is
// checked first (after the module is found at all); only then is the window module (the Qt widgets and all they pull in) loaded,
// from beside the program (the build tree) or from the install rules' module folder.
#include "start/window_linux.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "start/batch.h"
#include "start/machine.h"
#include "sysinfo/screen.h"
#include "ui/window.h"

namespace kadmar {
namespace {

// An X server answers when it tells its screen.
bool x_reachable() {
    return read_screen().has_value();
}

bool wayland_reachable() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    std::string path = name;
    if (path.front() != '/') {
        const char* dir = std::getenv("XDG_RUNTIME_DIR");
        if (!dir || !*dir) return false;
        path = std::string(dir) + "/" + path;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Whether the toolkit has somewhere to show the window: one of QT_QPA_PLATFORM's choices when it
// is set (xcb and wayland need their server; any other, such as offscreen, is taken as given),
// else an X server or a Wayland compositor.
bool display_usable() {
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    if (!platforms || !*platforms) return x_reachable() || wayland_reachable();
    for (std::string_view rest = platforms; !rest.empty();) {
        const auto end = rest.find(';');
        const std::string_view choice = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view name = choice.substr(0, choice.find(':'));
        if (name.empty()) continue;
        if (name == "xcb"                 ? x_reachable()
            : name.starts_with("wayland") ? wayland_reachable()
                                          : true)
            return true;
    }
    return false;
}

// The folder of the executable, with its closing slash.
std::string program_folder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    const std::string exe(buf, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

// The window module: beside the program (the build tree), else in the install rules' module
// folder (KADMAR_MODULE_DIR_FROM_BIN, relative to the program's); none where only the program's
// package is installed.
std::optional<std::string> window_module() {
    const std::string folder = program_folder();
    for (const char* place : {"", KADMAR_MODULE_DIR_FROM_BIN "/"}) {
        std::string path = folder + place + kWindowModule;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return std::nullopt;
}

WindowEntry load_window(const std::string& path, std::string& error) {
    if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (auto entry = reinterpret_cast<WindowEntry>(::dlsym(module, kWindowEntry))) return entry;
    }
    error = ::dlerror();
    return nullptr;
}

}  // namespace

int start_window(int argc, char** argv) {
    // A server may have the program without its window: the package to install is the answer
    // there, whether or not a display is at hand.
    const auto module = window_module();
    if (!module) {
        std::fputs(
            "kadmar: окно в пакете kadmar-window, он не установлен (apt install kadmar-window). "
            "Отчёт без окна: kadmar --batch\n",
            stderr);
        return kExitUsage;
    }
    if (!display_usable()) {
        std::fputs(
            "kadmar: окну нужен дисплей, а его нет (DISPLAY и WAYLAND_DISPLAY не заданы или не "
            "отвечают). Отчёт без окна: kadmar --batch\n",
            stderr);
        return kExitUsage;
    }
    std::string error;
    const WindowEntry run = load_window(*module, error);
    if (!run) {
        std::fprintf(stderr, "kadmar: окно не загружено: %s\n", error.c_str());
        return kExitIncomplete;
    }
    return run(argc, argv, system_host(), machine_sources());
}

}  // namespace kadmar
