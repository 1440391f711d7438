// The printers through CUPS: one CUPS-Get-Printers request to the server this user's client is
// set to, as `lpstat` asks it. No destination enumeration (that also browses the network for
// printers), and the whole exchange runs on a worker within one deadline, so that a stopped or
// trickling server cannot hold the run. The client library is loaded here, on the first query.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/loaded_library_linux.h"
#include "facts/printers.h"

namespace kadmar::facts {

namespace {

struct Cups {
    decltype(&cupsServer) server;
    decltype(&ippPort) port;
    decltype(&cupsEncryption) encryption;
    decltype(&httpConnect2) connect;
    decltype(&httpSetTimeout) set_timeout;
    decltype(&httpClose) close;
    decltype(&ippNewRequest) new_request;
    decltype(&ippAddStrings) add_strings;
    decltype(&cupsDoRequest) do_request;
    decltype(&ippFirstAttribute) first;
    decltype(&ippNextAttribute) next;
    decltype(&ippGetName) name;
    decltype(&ippGetGroupTag) group;
    decltype(&ippGetValueTag) value_tag;
    decltype(&ippGetString) string;
    decltype(&ippDelete) free_answer;
    decltype(&cupsGetDefault2) get_default;
};

// Loaded once and kept: the library keeps per-thread state that unloading would leave dangling.
const Cups* cups() {
    static const std::optional<Cups> loaded = []() -> std::optional<Cups> {
        LoadedLibrary lib("libcups.so.2");
        Cups c{};
        lib.bind(c.server, "cupsServer");
        lib.bind(c.port, "ippPort");
        lib.bind(c.encryption, "cupsEncryption");
        lib.bind(c.connect, "httpConnect2");
        lib.bind(c.set_timeout, "httpSetTimeout");
        lib.bind(c.close, "httpClose");
        lib.bind(c.new_request, "ippNewRequest");
        lib.bind(c.add_strings, "ippAddStrings");
        lib.bind(c.do_request, "cupsDoRequest");
        lib.bind(c.first, "ippFirstAttribute");
        lib.bind(c.next, "ippNextAttribute");
        lib.bind(c.name, "ippGetName");
        lib.bind(c.group, "ippGetGroupTag");
        lib.bind(c.value_tag, "ippGetValueTag");
        lib.bind(c.string, "ippGetString");
        lib.bind(c.free_answer, "ippDelete");
        lib.bind(c.get_default, "cupsGetDefault2");
        if (!lib.complete()) return std::nullopt;
        return c;
    }();
    return loaded ? &*loaded : nullptr;
}

// The server as the asking thread's settings name it (CUPS keeps them per thread).
struct Server {
    std::string host;
    int port;
    http_encryption_t encryption;
};

// The printers' lines, or why there are none.
struct Answer {
    std::optional<std::string> lines;
    std::string why;
};

Answer ask(const Cups& cups, const Server& server, int ms) {
    errno = 0;
    http_t* http = cups.connect(server.host.c_str(), server.port, nullptr, AF_UNSPEC,
                                server.encryption, 1, ms, nullptr);
    if (!http)
        return {std::nullopt,
                errno == ETIMEDOUT ? "the print server did not answer" : "no print server"};
    bool ran_out = false;
    cups.set_timeout(
        http, ms / 1000.0,
        [](http_t*, void* flag) {
            *static_cast<bool*>(flag) = true;
            return 0;  // give up
        },
        &ran_out);
    const char* wanted[] = {"printer-name", "printer-make-and-model", "device-uri"};
    ipp_t* request = cups.new_request(IPP_OP_CUPS_GET_PRINTERS);
    cups.add_strings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     static_cast<int>(std::size(wanted)), nullptr, wanted);
    ipp_t* answer = cups.do_request(http, request, "/");  // frees the request
    const char* chosen = answer ? cups.get_default(http) : nullptr;
    const std::string default_name = chosen ? chosen : "";
    Answer out;
    if (answer) {
        // The attributes come in groups, one per printer, in the server's order.
        std::string lines, name, driver, port;
        auto flush = [&] {
            if (!name.empty()) lines += printer_line(name, name == default_name, driver, port);
            name.clear();
            driver.clear();
            port.clear();
        };
        for (ipp_attribute_t* a = cups.first(answer); a; a = cups.next(answer)) {
            const char* n = cups.name(a);
            if (!n || cups.group(a) != IPP_TAG_PRINTER) {
                flush();
                continue;
            }
            const char* v = cups.string(a, 0, nullptr);
            const std::string value = v ? v : "";
            const std::string_view key = n;
            if (key == "printer-name")
                name = value;
            else if (key == "printer-make-and-model")
                driver = value;
            else if (key == "device-uri")
                port = value;
        }
        flush();
        cups.free_answer(answer);
        out.lines = std::move(lines);
    }
    cups.close(http);
    if (ran_out) return {std::nullopt, "the print server did not answer"};
    // No printer yet: a server answers the request with "not found".
    if (!out.lines) out.lines = std::string();
    return out;
}

constexpr int kMs = 3000;

// Whether a print server may be there to ask, told without the client library (whose loading
// costs a batch run more than all the other facts): a server named by the environment or a
// client.conf, the local server's socket, or anything on this machine's IPP port. Only
// loopback addresses are tried.
bool server_may_answer() {
    if (std::getenv("CUPS_SERVER") || std::getenv("IPP_PORT")) return true;
    const char* home = std::getenv("HOME");
    for (const std::string& f :
         {std::string(home ? home : "") + "/.cups/client.conf",
          std::string("/etc/cups/client.conf"), std::string("/run/cups/cups.sock"),
          std::string("/var/run/cups/cups.sock")})
        if (::access(f.c_str(), F_OK) == 0) return true;
    for (const int family : {AF_INET, AF_INET6}) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        sockaddr_storage at{};
        socklen_t size = 0;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&at);
            a->sin_family = AF_INET;
            a->sin_port = htons(631);
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&at);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(631);
            a->sin6_addr = in6addr_loopback;
            size = sizeof *a;
        }
        // Loopback answers at once: a refusal, or a connection.
        const bool listening = ::connect(fd, reinterpret_cast<sockaddr*>(&at), size) == 0;
        ::close(fd);
        if (listening) return true;
    }
    return false;
}

// The library loaded and the server asked, as the worker's own settings name it (the
// environment's CUPS_SERVER, client.conf): the program sets none of its own.
Answer load_and_ask() {
    if (!server_may_answer()) return {std::nullopt, "no print server"};
    const Cups* c = cups();
    if (!c) return {std::nullopt, "no CUPS client installed"};
    return ask(*c, Server{c->server(), c->port(), c->encryption()}, kMs);
}

void put(Sources& out, Answer answer) {
    const std::string name(kLinuxPrinters);
    if (answer.lines)
        out.put(name, std::move(*answer.lines));
    else
        out.deny(name, answer.why);
}

}  // namespace

std::function<void(Sources&)> ask_printers() {
    // A worker still talking to the server at the deadline is left behind with its own promise.
    auto done = std::make_shared<std::promise<Answer>>();
    auto result = std::make_shared<std::future<Answer>>(done->get_future());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMs);
    try {
        std::thread([done] { done->set_value(load_and_ask()); }).detach();
    } catch (const std::system_error&) {
        return [](Sources& out) { put(out, load_and_ask()); };  // each wait stays bounded
    }
    return [result, until](Sources& out) {
        if (result->wait_until(until) != std::future_status::ready)
            put(out, {std::nullopt, "the print server did not answer"});
        else
            put(out, result->get());
    };
}

}  // namespace kadmar::facts
