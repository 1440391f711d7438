// The default printer's fonts through CUPS: the resident fonts its PPD lists, in the PPD's
// order. The CUPS client is loaded on the first query, so a run without fonts never maps it and
// a machine without it has no printer to list. Only the default destination is asked for, and
// the whole exchange runs on a worker within one deadline: a powered-off network printer, a
// stopped server or one that trickles its answer cannot hold the run.
#include "sysinfo/printer_fonts_linux.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "base/loaded_library_linux.h"
#include "sysinfo/printer_fonts.h"

namespace kadmar {

std::vector<Text> fonts_from_ppd(std::istream& ppd) {
    std::vector<Text> fonts;
    constexpr std::string_view key = "*Font ";
    for (std::string line; std::getline(ppd, line);) {
        if (!line.starts_with(key)) continue;
        const auto colon = line.find(':', key.size());
        if (colon == std::string::npos) continue;
        Text name;
        for (char c : line.substr(key.size(), colon - key.size()))
            name.push_back(static_cast<unsigned char>(c));  // PPD text is Latin-1
        fonts.push_back(std::move(name));
    }
    return fonts;
}

namespace {

// The PPD calls are the one way CUPS hands out a queue's resident fonts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct Cups {
    decltype(&cupsServer) server;
    decltype(&ippPort) port;
    decltype(&cupsEncryption) encryption;
    decltype(&cupsSetServer) set_server;
    decltype(&ippSetPort) set_port;
    decltype(&cupsSetEncryption) set_encryption;
    decltype(&httpConnect2) connect;
    decltype(&httpSetTimeout) set_timeout;
    decltype(&cupsGetNamedDest) named_dest;
    decltype(&cupsGetPPD3) get_ppd;
    decltype(&cupsFreeDests) free_dests;
    decltype(&httpClose) close;
};
#pragma GCC diagnostic pop

// Loaded once and kept: the library keeps per-thread state that unloading would leave dangling.
const Cups* cups() {
    static const std::optional<Cups> loaded = []() -> std::optional<Cups> {
        LoadedLibrary lib("libcups.so.2");
        Cups c{};
        lib.bind(c.server, "cupsServer");
        lib.bind(c.port, "ippPort");
        lib.bind(c.encryption, "cupsEncryption");
        lib.bind(c.set_server, "cupsSetServer");
        lib.bind(c.set_port, "ippSetPort");
        lib.bind(c.set_encryption, "cupsSetEncryption");
        lib.bind(c.connect, "httpConnect2");
        lib.bind(c.set_timeout, "httpSetTimeout");
        lib.bind(c.named_dest, "cupsGetNamedDest");
        lib.bind(c.get_ppd, "cupsGetPPD3");
        lib.bind(c.free_dests, "cupsFreeDests");
        lib.bind(c.close, "httpClose");
        if (!lib.complete()) return std::nullopt;
        return c;
    }();
    return loaded ? &*loaded : nullptr;
}

// The server as the asking thread sees it. CUPS keeps its settings per thread, and the
// worker takes them over: the PPD request compares the queue's server with them.
struct Server {
    std::string host;
    int port;
    http_encryption_t encryption;
};

// One exchange with the server, each wait bounded by `ms`: nullopt when a wait ran out.
std::optional<std::vector<Text>> ask(const Cups& cups, const Server& server, int ms) {
    cups.set_server(server.host.c_str());
    cups.set_port(server.port);
    cups.set_encryption(server.encryption);
    errno = 0;
    http_t* http = cups.connect(server.host.c_str(), server.port, nullptr, AF_UNSPEC,
                                server.encryption, 1, ms, nullptr);
    if (!http) {
        if (errno == ETIMEDOUT) return std::nullopt;
        return std::vector<Text>{};  // no server: no printer
    }
    bool ran_out = false;
    cups.set_timeout(
        http, ms / 1000.0,
        [](http_t*, void* flag) {
            *static_cast<bool*>(flag) = true;
            return 0;  // give up
        },
        &ran_out);
    std::vector<Text> fonts;
    if (cups_dest_t* dest = cups.named_dest(http, nullptr, nullptr)) {
        char path[1024] = "";
        time_t modified = 0;
        if (cups.get_ppd(http, dest->name, &modified, path, sizeof path) == HTTP_STATUS_OK &&
            path[0] != '\0') {
            std::ifstream ppd(path);
            fonts = fonts_from_ppd(ppd);
            ::unlink(path);  // our temporary copy (or link) of the queue's PPD
        }
        cups.free_dests(1, dest);
    }
    cups.close(http);
    if (ran_out) return std::nullopt;
    return fonts;
}

}  // namespace

std::optional<Text> printer_client_missing() {
    if (cups()) return std::nullopt;
    return from_utf8(missing_library("the CUPS client library", "libcups.so.2", "libcups2"));
}

std::optional<std::vector<Text>> read_printer_fonts(std::chrono::milliseconds timeout) {
    const Cups* c = cups();
    if (!c) return std::vector<Text>{};
    const Server server{c->server(), c->port(), c->encryption()};
    const int ms = static_cast<int>(timeout.count());
    // A worker still talking to the server at the deadline is left behind with its own promise.
    auto done = std::make_shared<std::promise<std::optional<std::vector<Text>>>>();
    auto result = done->get_future();
    try {
        std::thread([done, c, server, ms] { done->set_value(ask(*c, server, ms)); }).detach();
    } catch (const std::system_error&) {
        return ask(*c, server, ms);  // no thread to be had: each wait stays bounded
    }
    if (result.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return result.get();
}

}  // namespace kadmar
