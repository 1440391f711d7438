#pragma once
// The collectors the report run calls in their fixed places. An empty slot is a collector this
// build does not have yet: the run passes over it and writes nothing in its place.
#include <functional>

#include "app/modul.h"

namespace kadmar {

struct Collectors {
    std::function<void(Report&)> disks;       // FUN_Disks
    std::function<void(Report&)> separators;  // FUN_Separators
    std::function<void(Report&)> locale;      // FUN_Locale
    std::function<void(Report&)> ekran;       // Ekran
    // FUN_Sys_Info; false when the version query failed, which ends the program at once.
    std::function<bool(Report&)> sys_info;
    std::function<Text()> local_ip;      // FUN_Local_IP
    std::function<void(Report&)> scan;   // FUN_IP
    std::function<void()> sockets_init;  // FUN_Sockets_Init, its result unused by the run
    std::function<void(Report&)> fonts;  // FUN_FONTS
    std::function<Text()> windows_dir;   // FUN_Win_Dir
    // The rest of Проверка2's click handler once the box is ticked and Проверка1 with it: the
    // local address lookup and the prefix rule that fill IP and IP_END.
    std::function<void(View&)> scan_box;
};

// Options of how the collectors are built.
struct CollectorOptions {
    int scan_parallel = 256;  // echo requests in flight at once during the scan
};

// The collectors of this platform, reading this machine and talking to `view`.
Collectors platform_collectors(View& view, const CollectorOptions& options);

}  // namespace kadmar
