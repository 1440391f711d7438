// The primary screen as the X server has it, asked over a connection of its own: the server's
// own pixels whatever scaling the toolkit applies, the same in window mode and in --batch, and no
// toolkit needed. The primary monitor is RandR's (the first monitor when none is marked primary),
// else the whole screen. No reachable X server, no screen. The X client libraries are loaded only
// where a display is named, so a run without one never maps them.
#include <dlfcn.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "sysinfo/screen.h"

namespace kadmar {
namespace {

struct Xcb {
    decltype(&xcb_connect) connect;
    decltype(&xcb_connection_has_error) has_error;
    decltype(&xcb_disconnect) disconnect;
    decltype(&xcb_get_setup) get_setup;
    decltype(&xcb_setup_roots_iterator) roots;
    decltype(&xcb_screen_next) next_screen;
    decltype(&xcb_get_extension_data) extension;
    xcb_extension_t* randr;
    decltype(&xcb_randr_query_version) query_version;
    decltype(&xcb_randr_query_version_reply) query_version_reply;
    decltype(&xcb_randr_get_monitors) get_monitors;
    decltype(&xcb_randr_get_monitors_reply) get_monitors_reply;
    decltype(&xcb_randr_get_monitors_monitors_iterator) monitors;
    decltype(&xcb_randr_monitor_info_next) next_monitor;
};

// Loaded once and kept.
const Xcb* xcb() {
    static const std::optional<Xcb> loaded = []() -> std::optional<Xcb> {
        void* core = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        void* randr = core ? ::dlopen("libxcb-randr.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!randr) return std::nullopt;
        Xcb x{};
        bool all = true;
        auto bind = [&](void* lib, auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            all = all && fn;
        };
        bind(core, x.connect, "xcb_connect");
        bind(core, x.has_error, "xcb_connection_has_error");
        bind(core, x.disconnect, "xcb_disconnect");
        bind(core, x.get_setup, "xcb_get_setup");
        bind(core, x.roots, "xcb_setup_roots_iterator");
        bind(core, x.next_screen, "xcb_screen_next");
        bind(core, x.extension, "xcb_get_extension_data");
        bind(randr, x.randr, "xcb_randr_id");
        bind(randr, x.query_version, "xcb_randr_query_version");
        bind(randr, x.query_version_reply, "xcb_randr_query_version_reply");
        bind(randr, x.get_monitors, "xcb_randr_get_monitors");
        bind(randr, x.get_monitors_reply, "xcb_randr_get_monitors_reply");
        bind(randr, x.monitors, "xcb_randr_get_monitors_monitors_iterator");
        bind(randr, x.next_monitor, "xcb_randr_monitor_info_next");
        if (!all) return std::nullopt;
        return x;
    }();
    return loaded ? &*loaded : nullptr;
}

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

std::optional<ScreenFacts> facts(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    return ScreenFacts{width, height};
}

// The primary monitor through RandR 1.5; nullopt where the server has no monitors to tell.
std::optional<ScreenFacts> primary_monitor(const Xcb& x, xcb_connection_t* c, xcb_window_t root) {
    const xcb_query_extension_reply_t* randr = x.extension(c, x.randr);
    if (!randr || !randr->present) return std::nullopt;
    const Reply<xcb_randr_query_version_reply_t> version(
        x.query_version_reply(c, x.query_version(c, 1, 5), nullptr));
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 5))
        return std::nullopt;
    const Reply<xcb_randr_get_monitors_reply_t> monitors(
        x.get_monitors_reply(c, x.get_monitors(c, root, 1), nullptr));
    if (!monitors) return std::nullopt;
    const xcb_randr_monitor_info_t* chosen = nullptr;
    for (auto it = x.monitors(monitors.get()); it.rem; x.next_monitor(&it)) {
        if (!chosen || (it.data->primary && !chosen->primary)) chosen = it.data;
    }
    if (!chosen) return std::nullopt;
    return facts(chosen->width, chosen->height);
}

}  // namespace

std::optional<ScreenFacts> read_screen() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    const Xcb* x = xcb();
    if (!x) return std::nullopt;
    int number = 0;
    xcb_connection_t* c = x->connect(nullptr, &number);
    const auto disconnect = [x](xcb_connection_t* conn) { x->disconnect(conn); };
    const std::unique_ptr<xcb_connection_t, decltype(disconnect)> owned(c, disconnect);
    if (x->has_error(c)) return std::nullopt;
    auto roots = x->roots(x->get_setup(c));
    for (int i = 0; i < number && roots.rem; ++i) x->next_screen(&roots);
    if (!roots.rem) return std::nullopt;
    const xcb_screen_t* screen = roots.data;
    if (auto monitor = primary_monitor(*x, c, screen->root)) return monitor;
    return facts(screen->width_in_pixels, screen->height_in_pixels);
}

}  // namespace kadmar
