#pragma once
// The printers, one source of lines "NAME<TAB>DEFAULT<TAB>DRIVER<TAB>PORT" (DEFAULT "1" or "0";
// a tab, CR, LF or backslash in a value written \t, \r, \n, \\; an empty value not told):
// written by the fetchers from what the print system tells (CUPS' answer on Linux, the spooler's
// on Windows), so that a capture holds them as text.
#include <functional>
#include <string>
#include <string_view>

#include "facts/machine_facts.h"
#include "facts/sources.h"

namespace kadmar::facts {

// Linux: what the CUPS server said; Windows: windows/printers.
inline constexpr std::string_view kLinuxPrinters = "cups/printers";
inline constexpr std::string_view kWindowsPrinters = "windows/printers";

// `port` is kept without the credentials a device URI may carry (smb://user:password@host/...):
// the facts file lies on a share.
std::string printer_line(std::string_view name, bool is_default, std::string_view driver,
                         std::string_view port);
// A URI without its user information ("scheme://user:password@host/path" as
// "scheme://host/path"); another text as it is.
std::string without_credentials(std::string_view uri);
// The printers of the source in its order; a line without a name is none.
Fact<std::vector<Printer>> parse_printers(const Source& source);

// Starts asking this machine's print system at once (Linux: the CUPS client is loaded only
// here, on a worker of its own, so that the other sources are read meanwhile); the call given
// back waits for the answer within its deadline and puts it into `out` as the source named
// above, denied with the reason when the print system gives none.
std::function<void(Sources& out)> ask_printers();
inline void fetch_printers(Sources& out) {
    ask_printers()(out);
}

}  // namespace kadmar::facts
