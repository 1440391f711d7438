// The printers as the spooler lists them: every local printer with its driver and port (level
// 2), and the connections to print servers by name only (level 4, kept by the spooler itself:
// level 2 would ask each server, and a server that is gone would hold the run).
// clang-format off
#include <windows.h>
#include <winspool.h>
// clang-format on

#include <string>
#include <vector>

#include "base/system_dll_win32.h"
#include "base/text.h"
#include "facts/printers.h"

namespace kadmar::facts {

namespace {

std::string utf8(const wchar_t* s) {
    return s ? to_utf8(Text(s, s + wcslen(s))) : std::string();
}

// The spooler's list at `level` for `flags`; empty when it gives none.
std::vector<BYTE> enumerated(decltype(&EnumPrintersW) list, DWORD flags, DWORD level,
                             DWORD& count) {
    std::vector<BYTE> buf;
    DWORD needed = 0;
    count = 0;
    for (int tries = 0; tries < 3; ++tries) {
        if (list(flags, nullptr, level, buf.empty() ? nullptr : buf.data(),
                 static_cast<DWORD>(buf.size()), &needed, &count))
            return buf;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) break;
        buf.resize(needed);
    }
    count = 0;
    return {};
}

}  // namespace

namespace {

void spooler_printers(Sources& out) {
    const std::string name(kWindowsPrinters);
    const auto list = system_function<decltype(&EnumPrintersW)>(L"winspool.drv", "EnumPrintersW");
    const auto get_default =
        system_function<decltype(&GetDefaultPrinterW)>(L"winspool.drv", "GetDefaultPrinterW");
    if (!list) {
        out.deny(name, "no print spooler");
        return;
    }
    std::wstring chosen;
    if (get_default) {
        wchar_t buf[512];
        DWORD size = 512;
        if (get_default(buf, &size)) chosen = buf;
    }
    std::string lines;
    DWORD count = 0;
    const auto local = enumerated(list, PRINTER_ENUM_LOCAL, 2, count);
    const auto* info2 = reinterpret_cast<const PRINTER_INFO_2W*>(local.data());
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_INFO_2W& p = info2[i];
        if (!p.pPrinterName) continue;
        lines += printer_line(utf8(p.pPrinterName), chosen == p.pPrinterName, utf8(p.pDriverName),
                              utf8(p.pPortName));
    }
    const auto connections = enumerated(list, PRINTER_ENUM_CONNECTIONS, 4, count);
    const auto* info4 = reinterpret_cast<const PRINTER_INFO_4W*>(connections.data());
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_INFO_4W& p = info4[i];
        if (!p.pPrinterName) continue;
        lines += printer_line(utf8(p.pPrinterName), chosen == p.pPrinterName, {}, {});
    }
    out.put(name, std::move(lines));
}

}  // namespace

// The spooler answers from its own lists at once: asked when the answer is wanted.
std::function<void(Sources&)> ask_printers() {
    return spooler_printers;
}

}  // namespace kadmar::facts
