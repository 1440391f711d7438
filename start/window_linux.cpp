// Window mode on Linux. The window module is loaded by its absolute path only, from beside the
// program (the build tree) or from the install rules' module folder. Without a display, or on a
// platform that cannot show a window, the toolkit would abort the program, so the platform is
// settled first (after the module is found at all); only then is the module (the Qt widgets and
// all they pull in) loaded.
#include "start/window_linux.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/host_linux.h"
#include "base/messages.h"
#include "base/native_linux.h"
#include "start/batch.h"
#include "start/machine.h"
#include "sysinfo/screen_linux.h"
#include "ui/window.h"

namespace kadmar {
namespace {

bool x_reachable() {
    return x_display_takes_clients();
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

// Whether one of QT_QPA_PLATFORM's choices can show the window: xcb and wayland where their
// server answers; offscreen and minimal, which need nothing, as chosen. Any other (a typo,
// eglfs or linuxfb on a desktop) would stop the toolkit with an abort.
bool choice_usable(std::string_view name) {
    if (name == "xcb") return x_reachable();
    if (name.starts_with("wayland")) return wayland_reachable();
    return name == "offscreen" || name == "minimal";
}

// Settles the platform the toolkit is to take, so that no setting aborts the program: the first
// usable choice of QT_QPA_PLATFORM, else the X server where there is one, else a Wayland
// compositor. False when there is nowhere to show the window.
bool settle_platform() {
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    if (platforms && *platforms) {
        for (std::string_view rest = platforms; !rest.empty();) {
            const auto end = rest.find(';');
            const std::string_view choice = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (choice_usable(choice.substr(0, choice.find(':')))) {
                ::setenv("QT_QPA_PLATFORM", std::string(choice).c_str(), 1);
                return true;
            }
        }
    }
    const bool x = x_reachable(), wayland = wayland_reachable();
    if (!x && !wayland) return false;
    // Unset with both servers answering, the toolkit's default picks the session's own; else
    // the one that answers, the X server first, whatever that default would be.
    const bool unset = !platforms || !*platforms;
    if (!unset || !(x && wayland)) ::setenv("QT_QPA_PLATFORM", x ? "xcb" : "wayland", 1);
    return true;
}

// The folder of the executable, with its closing slash; empty when it cannot be known (no
// /proc, a path of PATH_MAX or more). Never relative: a module is loaded by its absolute path
// only, so nothing comes from the current folder or a library search path.
std::string program_folder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf || buf[0] != '/') return {};
    const std::string exe(buf, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

// The window module: beside the program (the build tree), else in the install rules' module
// folder (KADMAR_MODULE_DIR_FROM_BIN, relative to the program's `folder`); none where only the
// program's package is installed.
std::optional<std::string> window_module(const std::string& folder) {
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

int start_window(int argc, char** argv, const FactsOptions& facts) {
    // Where the program is cannot be known: no module is looked for anywhere else.
    const std::string folder = program_folder();
    if (folder.empty()) {
        std::fputs(
            "kadmar: окно не загружено: не известна папка программы (/proc/self/exe не "
            "читается), а модуль окна берётся только из неё. Отчёт без окна: kadmar --batch\n",
            stderr);
        return kExitUsage;
    }
    // A server may have the program without its window: the package to install is the answer
    // there, whether or not a display is at hand.
    const auto module = window_module(folder);
    if (!module) {
        put_line(STDERR_FILENO,
                 tr(u"kadmar: the window is in the package kadmar-window, which is not installed "
                    u"(apt install kadmar-window). A report without the window: kadmar --batch"));
        return kExitUsage;
    }
    if (!settle_platform()) {
        put_line(STDERR_FILENO,
                 tr(u"kadmar: the window needs a display and there is none (DISPLAY and "
                    u"WAYLAND_DISPLAY are not set or do not answer). A report without the "
                    u"window: kadmar --batch"));
        return kExitUsage;
    }
    std::string error;
    const WindowEntry run = load_window(*module, error);
    if (!run) {
        put_line(STDERR_FILENO,
                 fill(tr(u"kadmar: the window did not load: %1"), {from_native(error)}));
        return kExitIncomplete;
    }
    ReportSources sources = machine_sources();
    if (facts.wanted)
        sources.facts = [facts = with_cache(facts)](const Text& path,
                                                    const std::vector<DriveFacts>& drives) {
            return gather_run_facts(facts, path, drives,
                                    [](const Text& line) { put_line(STDERR_FILENO, line); });
        };
    return run(argc, argv, system_host(), std::move(sources));
}

}  // namespace kadmar
