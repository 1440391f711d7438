#pragma once
// What the report run is handed: a reader for each of the machine's facts, each called when its
// line is due (--batch hands in readers that asked ahead, read_ahead()), how the scan sends its
// echo requests, the folder chooser, and how long the run waits for the shared report. Every
// reader must be set: the program hands in this machine's (start/machine.h), the tests their
// fakes.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "net/local_address.h"
#include "net/ping.h"
#include "net/sockets.h"
#include "report/sys_lines.h"
#include "report/writer.h"
#include "sysinfo/clock.h"
#include "sysinfo/drives.h"
#include "sysinfo/regional.h"
#include "sysinfo/screen.h"

namespace kadmar {

// A run's facts beyond the report: the facts as one JSON object, and the line the facts file
// takes right after the report's bytes (unset: no line, as when the run's record goes to
// standard output instead of the file).
struct RunFacts {
    std::string object;
    BesideLine line;
    std::function<void()> written;  // called once the line is in the file
    // Puts the scan's hosts (a JSON array) into the facts before the line is made.
    std::function<void(const std::string& hosts)> add_hosts = nullptr;
};

struct ReportSources {
    // FUN_Browse_Folder (folder/): the report's folder, asked on the view from `start`.
    std::function<Text(View& view, const Text& start, char16_t separator)> choose_folder;
    std::function<std::vector<DriveFacts>()> drives;     // FUN_Disks
    std::function<RegionalFacts()> regional;             // read once per run
    std::function<std::optional<Text>()> computer_name;  // FUN_Comp_Name
    std::function<std::optional<Text>()> windows_dir;    // FUN_Win_Dir
    std::function<std::optional<ScreenFacts>()> screen;  // Ekran
    SysInfoSources sys_info;                             // FUN_Sys_Info
    SocketFacts sockets;                                 // FUN_Local_IP, FUN_Sockets_Init
    // The own host name's lookup shared by every asker of one run, the scan box's tick before
    // it included (--batch); none: the run has one of its own and each tick asks anew.
    std::shared_ptr<HostLookupOnce> host_lookup;
    // The scan's echo requests, made afresh for each scan; null when none may be sent.
    std::function<std::unique_ptr<Echo>()> echo;
    int scan_parallel = 65536;  // echo requests in flight at most (FUN_IP)
    // The address text of a scan index; null: the prefix and the index, as the window has it.
    std::function<Text(std::int64_t index)> scan_address;
    // FUN_FONTS; nothing when the printing system did not answer in time.
    std::function<std::optional<std::vector<Text>>()> printer_fonts;
    // The run's local time for the stamp line; unset (the window, a batch run without --stamp):
    // the run writes no such line.
    std::function<std::optional<LocalTime>()> stamp;
    // With --facts: called when the run starts, before the report is locked (it reads the facts
    // then), with the path of the facts file. Unset: the run writes no such file.
    // The drives are the run's own reading, so a slow drive is waited for once.
    std::function<RunFacts(const Text& facts_path, const std::vector<DriveFacts>& drives)> facts;
    // With --names: called after the scan with the addresses that answered, in their order; gives
    // their names as a JSON array for the facts and the record. Unset: no names are asked.
    std::function<std::string(const std::vector<Text>& answered)> host_names;
    // How long the run waits for another run to finish with the shared report.
    std::chrono::milliseconds lock_wait = kDefaultLockWait;
};

}  // namespace kadmar
