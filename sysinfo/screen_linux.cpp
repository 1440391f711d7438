// The primary screen as the X server has it, asked over a connection of its own: the server's
// own pixels whatever scaling the toolkit applies, the same in window mode and in --batch, and no
// toolkit needed. The primary monitor is RandR's (the first monitor when none is marked primary),
// else the whole screen. No reachable X server, no screen. The X client libraries are loaded only
// where a display is named, so a run without one never maps them. Every answer is waited for
// within one deadline, by polling the connection's socket: a server that has stopped (a stopped
// or hung X server) gives no screen, in time. Window mode's display check is the probe of this
// bound alone where the server takes a client without credentials: the toolkit's own connection
// is then the only whole one.
#include "sysinfo/screen_linux.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/loaded_library_linux.h"
#include "sysinfo/screen.h"

namespace kadmar {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kScreenWait{1000};

struct Xcb {
    decltype(&xcb_parse_display) parse_display;
    decltype(&xcb_connect) connect;
    decltype(&xcb_get_file_descriptor) file_descriptor;
    decltype(&xcb_flush) flush;
    decltype(&xcb_poll_for_reply) poll_for_reply;
    decltype(&xcb_get_input_focus) get_input_focus;
    decltype(&xcb_prefetch_extension_data) prefetch_extension;
    decltype(&xcb_connection_has_error) has_error;
    decltype(&xcb_disconnect) disconnect;
    decltype(&xcb_get_setup) get_setup;
    decltype(&xcb_setup_roots_iterator) roots;
    decltype(&xcb_screen_next) next_screen;
    decltype(&xcb_get_extension_data) extension;
    xcb_extension_t* randr;
    decltype(&xcb_randr_query_version) query_version;
    decltype(&xcb_randr_get_monitors) get_monitors;
    decltype(&xcb_randr_get_monitors_monitors_iterator) monitors;
    decltype(&xcb_randr_monitor_info_next) next_monitor;
};

// Loaded once and kept.
const Xcb* xcb() {
    static const std::optional<Xcb> loaded = []() -> std::optional<Xcb> {
        LoadedLibrary core("libxcb.so.1");
        LoadedLibrary randr("libxcb-randr.so.0");
        Xcb x{};
        core.bind(x.parse_display, "xcb_parse_display");
        core.bind(x.connect, "xcb_connect");
        core.bind(x.file_descriptor, "xcb_get_file_descriptor");
        core.bind(x.flush, "xcb_flush");
        core.bind(x.poll_for_reply, "xcb_poll_for_reply");
        core.bind(x.get_input_focus, "xcb_get_input_focus");
        core.bind(x.prefetch_extension, "xcb_prefetch_extension_data");
        core.bind(x.has_error, "xcb_connection_has_error");
        core.bind(x.disconnect, "xcb_disconnect");
        core.bind(x.get_setup, "xcb_get_setup");
        core.bind(x.roots, "xcb_setup_roots_iterator");
        core.bind(x.next_screen, "xcb_screen_next");
        core.bind(x.extension, "xcb_get_extension_data");
        randr.bind(x.randr, "xcb_randr_id");
        randr.bind(x.query_version, "xcb_randr_query_version");
        randr.bind(x.get_monitors, "xcb_randr_get_monitors");
        randr.bind(x.monitors, "xcb_randr_get_monitors_monitors_iterator");
        randr.bind(x.next_monitor, "xcb_randr_monitor_info_next");
        if (!core.complete() || !randr.complete()) return std::nullopt;
        return x;
    }();
    return loaded ? &*loaded : nullptr;
}

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

// Milliseconds left before `deadline`, at least 0.
int left_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`; false when they did not come.
bool ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left_ms(deadline));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

struct Closed {
    int fd;
    ~Closed() { ::close(fd); }
};

// A stream socket connected to `addr` within the deadline, or -1.
int connect_within(int family, const sockaddr* addr, socklen_t len, Clock::time_point deadline) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, addr, len) == 0) return fd;
    int err = 0;
    socklen_t err_len = sizeof err;
    if ((errno == EINPROGRESS || errno == EAGAIN) && ready(fd, POLLOUT, deadline) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_len) == 0 && err == 0)
        return fd;
    ::close(fd);
    return -1;
}

// The X server of `host` and `display` as the X client library reaches it: on this machine its
// socket (abstract, then in /tmp/.X11-unix), then TCP to localhost; elsewhere TCP.
int connect_to_server(const std::string& host, int display, Clock::time_point deadline) {
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        for (const bool abstract : {true, false}) {
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            const std::size_t at = abstract ? 1 : 0;
            if (path.size() + at >= sizeof a.sun_path) return -1;
            std::memcpy(a.sun_path + at, path.data(), path.size());
            const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at +
                                                    path.size() + (abstract ? 0 : 1));
            const int fd = connect_within(AF_UNIX, reinterpret_cast<sockaddr*>(&a), len, deadline);
            if (fd >= 0) return fd;
        }
        if (host == "unix") return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + display);
    if (::getaddrinfo(host.empty() ? "localhost" : host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (const addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next)
        fd = connect_within(ai->ai_family, ai->ai_addr, ai->ai_addrlen, deadline);
    ::freeaddrinfo(found);
    return fd;
}

// What a server said to the first words of a connection that offers no credentials.
struct SetupAnswer {
    bool accepted = false;  // refused, or asking for credentials, otherwise
    unsigned screens = 0;   // of an accepted connection
    int screen = 0;         // the one DISPLAY names
};

// The server's answer to the first words of a connection, given before the deadline; nullopt
// without one. The client library waits for that answer without a bound, so it is asked first
// on a connection of the probe's own; any answer (accepted, refused, asking for
// authentication) shows a live server.
std::optional<SetupAnswer> server_answer(const Xcb& x, const char* display,
                                         Clock::time_point deadline) {
    char* host = nullptr;
    int number = 0;
    SetupAnswer answer;
    if (!x.parse_display(display, &host, &number, &answer.screen)) return std::nullopt;
    const std::string h = host ? host : "";
    std::free(host);
    const int fd = connect_to_server(h, number, deadline);
    if (fd < 0) return std::nullopt;
    const Closed closed{fd};
    // Little-endian, protocol 11.0, no authorization.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (!ready(fd, POLLOUT, deadline) ||
        ::send(fd, setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup))
        return std::nullopt;
    // An accepted connection's answer counts its screens at byte 28.
    unsigned char reply[29];
    std::size_t got = 0;
    while (got < sizeof reply && (got == 0 || reply[0] == 1)) {
        if (!ready(fd, POLLIN, deadline)) break;
        const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0) return std::nullopt;
    answer.accepted = reply[0] == 1 && got == sizeof reply;
    answer.screens = answer.accepted ? reply[28] : 0;
    return answer;
}

// The reply to request `sequence`, waited for until the deadline; null on an error or none in
// time.
template <class T>
Reply<T> reply_within(const Xcb& x, xcb_connection_t* c, unsigned sequence,
                      Clock::time_point deadline) {
    x.flush(c);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (x.poll_for_reply(c, sequence, &reply, &error)) {
            std::free(error);
            return Reply<T>(static_cast<T*>(reply));
        }
        if (x.has_error(c) || !ready(x.file_descriptor(c), POLLIN, deadline)) return nullptr;
    }
}

std::optional<ScreenFacts> facts(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    return ScreenFacts{width, height};
}

// The primary monitor through RandR 1.5; nullopt where the server has no monitors to tell.
std::optional<ScreenFacts> primary_monitor(const Xcb& x, xcb_connection_t* c, xcb_window_t root,
                                           Clock::time_point deadline) {
    // The extension's query is sent ahead and a request of the core protocol after it: once that
    // one's reply is in, so is the extension's, and the library's look-up of it waits no more.
    x.prefetch_extension(c, x.randr);
    if (!reply_within<xcb_get_input_focus_reply_t>(x, c, x.get_input_focus(c).sequence, deadline))
        return std::nullopt;
    const xcb_query_extension_reply_t* randr = x.extension(c, x.randr);
    if (!randr || !randr->present) return std::nullopt;
    const auto version = reply_within<xcb_randr_query_version_reply_t>(
        x, c, x.query_version(c, 1, 5).sequence, deadline);
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 5))
        return std::nullopt;
    const auto monitors = reply_within<xcb_randr_get_monitors_reply_t>(
        x, c, x.get_monitors(c, root, 1).sequence, deadline);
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
    const auto deadline = Clock::now() + kScreenWait;
    if (!server_answer(*x, display, deadline)) return std::nullopt;
    int number = 0;
    xcb_connection_t* c = x->connect(nullptr, &number);
    const auto disconnect = [x](xcb_connection_t* conn) { x->disconnect(conn); };
    const std::unique_ptr<xcb_connection_t, decltype(disconnect)> owned(c, disconnect);
    if (x->has_error(c)) return std::nullopt;
    auto roots = x->roots(x->get_setup(c));
    for (int i = 0; i < number && roots.rem; ++i) x->next_screen(&roots);
    if (!roots.rem) return std::nullopt;
    const xcb_screen_t* screen = roots.data;
    if (auto monitor = primary_monitor(*x, c, screen->root, deadline)) return monitor;
    return facts(screen->width_in_pixels, screen->height_in_pixels);
}

bool x_display_takes_clients() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    const Xcb* x = xcb();
    if (!x) return false;
    const auto deadline = Clock::now() + kScreenWait;
    const auto answer = server_answer(*x, display, deadline);
    if (!answer) return false;
    // Taken without credentials: taken with them too, as the server falls back on the
    // client's host and user when credentials fail.
    if (answer->accepted)
        return answer->screen >= 0 && static_cast<unsigned>(answer->screen) < answer->screens;
    // Refused without them: only a connection that offers this user's can tell.
    int screen = 0;
    xcb_connection_t* c = x->connect(nullptr, &screen);
    const bool taken = !x->has_error(c) && screen < x->roots(x->get_setup(c)).rem;
    x->disconnect(c);
    return taken;
}

}  // namespace kadmar
