// The default printer's fonts through CUPS: the resident fonts its PPD lists, in the PPD's
// order. Only the default destination is asked for, and every exchange is bounded in time, so
// a powered-off network printer cannot hold the run.
#include "sysinfo/printer_fonts_linux.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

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

std::vector<Text> read_printer_fonts(std::chrono::milliseconds timeout) {
    const int ms = static_cast<int>(timeout.count());
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
    if (!http) return {};
    httpSetTimeout(http, ms / 1000.0, nullptr, nullptr);
    std::vector<Text> fonts;
    if (cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr)) {
        char path[1024] = "";
        time_t modified = 0;
        // The PPD calls are the one way CUPS hands out a queue's resident fonts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        const http_status_t got = cupsGetPPD3(http, dest->name, &modified, path, sizeof path);
#pragma GCC diagnostic pop
        if (got == HTTP_STATUS_OK && path[0] != '\0') {
            std::ifstream ppd(path);
            fonts = fonts_from_ppd(ppd);
            ::unlink(path);  // our temporary copy (or link) of the queue's PPD
        }
        cupsFreeDests(1, dest);
    }
    httpClose(http);
    return fonts;
}

}  // namespace kadmar
