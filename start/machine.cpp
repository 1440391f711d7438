// The wiring is the same on every OS; only the fact files behind the readers differ.
#include "start/machine.h"

#include "folder/choice.h"
#include "net/ping.h"
#include "net/sockets.h"
#include "sysinfo/drives.h"
#include "sysinfo/identity.h"
#include "sysinfo/memory.h"
#include "sysinfo/os_version.h"
#include "sysinfo/printer_fonts.h"
#include "sysinfo/processor.h"
#include "sysinfo/regional.h"
#include "sysinfo/screen.h"

namespace kadmar {

ReportSources machine_sources() {
    ReportSources s;
    s.choose_folder = FUN_Browse_Folder;
    s.drives = [] { return read_drives(); };
    s.regional = read_regional;
    s.computer_name = read_computer_name;
    s.windows_dir = read_windows_dir;
    // Asked wherever there is a screen: without a display (Linux) its line has no numbers.
    s.screen = read_screen;
    s.sys_info = {read_version, read_processor, read_memory};
    s.sockets = system_sockets();
    s.echo = [] { return make_echo({}); };
    s.printer_fonts = [] { return read_printer_fonts(); };
    return s;
}

}  // namespace kadmar
