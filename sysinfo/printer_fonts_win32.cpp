// The default printer's fonts on Windows, through a device context of that printer. Asked on a
// worker with a time limit: a printer on the network that is switched off can stall the spooler.
// clang-format off
#include <windows.h>
#include <winspool.h>
// clang-format on

#include <set>
#include <string>

#include "base/bounded.h"
#include "base/system_dll_win32.h"
#include "sysinfo/printer_fonts.h"

namespace kadmar {
namespace {

struct Enumerated {
    std::vector<Text> names;
    std::set<Text> seen;
};

int CALLBACK on_font(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto* e = reinterpret_cast<Enumerated*>(param);
    // One line per face: the enumeration repeats a face for every character set it covers.
    Text name(reinterpret_cast<const char16_t*>(font->lfFaceName));
    if (e->seen.insert(name).second) e->names.push_back(std::move(name));
    return 1;
}

std::vector<Text> default_printer_fonts() {
    static const auto default_printer =
        system_function<decltype(&GetDefaultPrinterW)>(L"winspool.drv", "GetDefaultPrinterW");
    if (!default_printer) return {};
    DWORD size = 0;
    default_printer(nullptr, &size);
    if (size == 0) return {};  // no default printer
    std::wstring printer(size, L'\0');
    if (!default_printer(printer.data(), &size)) return {};
    printer.resize(wcsnlen(printer.c_str(), printer.size()));
    HDC dc = CreateDCW(L"WINSPOOL", printer.c_str(), nullptr, nullptr);
    if (!dc) return {};
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;  // every face, in the enumeration's own order
    Enumerated e;
    EnumFontFamiliesExW(dc, &all, on_font, reinterpret_cast<LPARAM>(&e), 0);
    DeleteDC(dc);
    return e.names;
}

}  // namespace

std::optional<Text> printer_client_missing() {
    return std::nullopt;  // the spooler's client is the system's own
}

std::optional<std::vector<Text>> read_printer_fonts(std::chrono::milliseconds timeout) {
    // The spooler has time-outs of its own: without a thread it is asked here.
    return within<std::vector<Text>>({timeout, NoThread::RunHere}, default_printer_fonts);
}

}  // namespace kadmar
