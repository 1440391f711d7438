#pragma once
// The facts made from the raw sources, whichever system's fetcher (or a capture) gave them.
#include "facts/machine_facts.h"
#include "facts/sources.h"

namespace kadmar::facts {

struct FactsWanted {
    bool software = false;  // the installed packages: only when asked for
    // The SHA-256 of the list the package databases are known to give unchanged since it was
    // last written: the list is then neither read nor made again, only named by its hash.
    std::optional<std::string> software_unchanged = std::nullopt;
};

// Why a run's software is its hash alone.
inline constexpr std::string_view kSoftwareLastWritten = "the list last written to this file";

MachineFacts make_facts(const Sources& sources, const FactsWanted& wanted);

// Where the Linux fetcher and the assembly agree on names.
namespace linux_paths {
inline constexpr std::string_view kEntryPoint = "sys/firmware/dmi/tables/smbios_entry_point";
inline constexpr std::string_view kTable = "sys/firmware/dmi/tables/DMI";
inline constexpr std::string_view kDmiId = "sys/class/dmi/id";
inline constexpr std::string_view kMachineId = "etc/machine-id";
inline constexpr std::string_view kCpuInfo = "proc/cpuinfo";
inline constexpr std::string_view kCpuMaxFreq =
    "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
inline constexpr std::string_view kBlock = "sys/block";
inline constexpr std::string_view kNet = "sys/class/net";
inline constexpr std::string_view kDrm = "sys/class/drm";
inline constexpr std::string_view kUdev = "run/udev/data";
inline constexpr std::string_view kDpkgStatus = "var/lib/dpkg/status";
// What `rpm -qa` printed, where the root holds usr/bin/rpm.
inline constexpr std::string_view kRpmQuery = "rpm/query";
inline constexpr std::string_view kOsRelease = "etc/os-release";
inline constexpr std::string_view kKernelRelease = "proc/sys/kernel/osrelease";
inline constexpr std::string_view kKernelArch = "proc/sys/kernel/arch";
inline constexpr std::string_view kProcStat = "proc/stat";
inline constexpr std::string_view kTimeZone = "etc/timezone";
// What the boot-time root step leaves for users: the DMI files only root may read, and each
// disk's health.
inline constexpr std::string_view kRootStep = "run/kadmar";
}  // namespace linux_paths

namespace windows_paths {
inline constexpr std::string_view kPrefix = "windows/";
inline constexpr std::string_view kSmbios = "windows/firmware/RSMB";
inline constexpr std::string_view kMachineGuid = "windows/registry/MachineGuid.sz";
inline constexpr std::string_view kDisks = "windows/disks";
inline constexpr std::string_view kMonitors = "windows/monitors";
inline constexpr std::string_view kAdapters = "windows/adapters";
inline constexpr std::string_view kUninstall = "windows/uninstall";
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion's values, NAME.<type>.
inline constexpr std::string_view kCurrentVersion = "windows/registry/CurrentVersion";
// HKLM\HARDWARE\DESCRIPTION\System\CentralProcessor\0's values, NAME.<type>.
inline constexpr std::string_view kCentralProcessor = "windows/registry/CentralProcessor0";
// What the system calls tell as text: architecture, boot_time, time_zone, cores, threads.
inline constexpr std::string_view kSystem = "windows/system";
}  // namespace windows_paths

}  // namespace kadmar::facts
