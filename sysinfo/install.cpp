// The system block's collectors, the same on every OS; only the facts behind them differ.
#include "sysinfo/install.h"

#include <memory>

#include "sysinfo/drives.h"
#include "sysinfo/font_lines.h"
#include "sysinfo/identity.h"
#include "sysinfo/memory.h"
#include "sysinfo/os_version.h"
#include "sysinfo/printer_fonts.h"
#include "sysinfo/processor.h"
#include "sysinfo/regional.h"
#include "sysinfo/screen.h"

namespace kadmar {

// The screen is asked wherever there is one: without a display (Linux) its line has no numbers.
void install_sysinfo(Collectors& c, View&, const CollectorOptions&) {
    // Read once per run, at first use: the drives and memory lines group with its separator.
    auto cache = std::make_shared<std::optional<RegionalFacts>>();
    auto regional = [cache]() -> const RegionalFacts& {
        if (!*cache) *cache = read_regional();
        return **cache;
    };
    c.disks = [regional](Report& r) { FUN_Disks(r, read_drives(), regional().group_separator); };
    c.separators = [regional](Report& r) { FUN_Separators(r, regional()); };
    c.locale = [regional](Report& r) {
        FUN_Locale(r, FUN_Comp_Name(read_computer_name()), FUN_Win_Dir(read_windows_dir()),
                   regional());
    };
    c.ekran = [](Report& r) { Ekran(r, read_screen()); };
    c.sys_info = [regional](Report& r) {
        return FUN_Sys_Info(r, {read_version, read_processor, read_memory},
                            regional().group_separator);
    };
    c.fonts = [](Report& r) { FUN_FONTS(r, read_printer_fonts()); };
    c.windows_dir = [] { return FUN_Win_Dir(read_windows_dir()); };
}

}  // namespace kadmar
