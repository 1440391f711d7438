#pragma once
// The text formats of Linux's own files the facts come from: the udev database's entries,
// sysfs attributes and uevent files, /proc/cpuinfo and dpkg's status file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facts/machine_facts.h"

namespace kadmar::facts {

// A block device that is a disk of its own: not RAM, a loop, a device-mapper or RAID set, an
// optical drive, nor an eMMC's boot or RPMB area.
bool is_whole_disk(std::string_view dev);

// A sysfs attribute: the text without its line end and surrounding blanks.
std::string sysfs_value(std::string_view bytes);
// KEY=VALUE lines of a uevent file.
std::map<std::string, std::string, std::less<>> uevent_values(std::string_view bytes);
// The E:KEY=VALUE properties of a udev database entry (/run/udev/data/b8:0).
std::map<std::string, std::string, std::less<>> udev_properties(std::string_view bytes);
// udev's "\x20"-escaped text (ID_MODEL_ENC) decoded.
std::string udev_unescaped(std::string_view text);

// The KEY=value lines of /etc/os-release, values unquoted.
std::map<std::string, std::string, std::less<>> os_release_values(std::string_view bytes);
// /proc/stat's boot time, seconds since 1970.
std::optional<std::uint64_t> boot_seconds(std::string_view proc_stat);
// Seconds since 1970 as "2027-01-04T05:38:30Z".
std::string iso_utc(std::uint64_t seconds);

struct CpuInfo {
    NumberFact cores, threads;
    TextFact model;
};
CpuInfo parse_cpuinfo(std::string_view bytes);

// The installed packages of a dpkg status file, in its order.
std::vector<Package> parse_dpkg_status(std::string_view bytes);

// What `rpm -qa --qf` prints with kRpmQueryFormat: a package a line, sorted by name; rpm's
// own key entries (gpg-pubkey) are no software and are left out.
inline constexpr const char* kRpmQueryFormat =
    "%{NAME}\t%{VERSION}-%{RELEASE}\t%{VENDOR}\t%{INSTALLTIME}\t%{SIZE}\n";
std::vector<Package> parse_rpm_query(std::string_view bytes);

}  // namespace kadmar::facts
