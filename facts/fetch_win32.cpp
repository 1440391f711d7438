// The order matters: winsock2.h before windows.h, the API headers after it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winioctl.h>
#include <iphlpapi.h>
#include <setupapi.h>
// clang-format on

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_dll_win32.h"
#include "base/text.h"
#include "facts/addresses.h"
#include "facts/fetch.h"
#include "facts/linux_files.h"
#include "facts/printers.h"
#include "facts/windows_formats.h"

namespace kadmar::facts {

namespace {

namespace p = windows_paths;

std::string join(std::string_view a, std::string_view b) {
    std::string out(a);
    out += '/';
    out += b;
    return out;
}

std::string bytes_of(const void* data, std::size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// A name safe as one path component of a capture folder.
std::string component(const std::wstring& name) {
    std::string out = to_utf8(Text(name.begin(), name.end()));
    for (char& c : out)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

void firmware(Sources& out) {
    const DWORD rsmb = 0x52534D42;  // 'RSMB'
    const UINT size = GetSystemFirmwareTable(rsmb, 0, nullptr, 0);
    if (size == 0) {
        out.deny(std::string(p::kSmbios), "not given by the system");
        return;
    }
    std::string table(size, '\0');
    const UINT got = GetSystemFirmwareTable(rsmb, 0, table.data(), size);
    if (got == 0 || got > size) {
        out.deny(std::string(p::kSmbios), "not given by the system");
        return;
    }
    table.resize(got);
    out.put(std::string(p::kSmbios), std::move(table));
}

void machine_guid(Sources& out) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return;
    wchar_t value[128];
    DWORD size = sizeof value, type = 0;
    if (RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        out.put(std::string(p::kMachineGuid), bytes_of(value, size));
    RegCloseKey(key);
}

// Each of `values` under the machine's key `path` that holds a type the parsers know, as the
// source `<prefix>/<name>.<type>`.
void put_registry_values(Sources& out, const wchar_t* path, REGSAM view,
                         std::initializer_list<const wchar_t*> values, std::string_view prefix) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return;
    for (const wchar_t* value : values) {
        BYTE data[512];
        DWORD size = sizeof data, type = 0;
        if (RegQueryValueExW(key, value, nullptr, &type, data, &size) != ERROR_SUCCESS) continue;
        const auto t = reg_type_of_code(type);
        if (!t) continue;
        out.put(std::string(prefix) + "/" + to_utf8(Text(value, value + wcslen(value))) + "." +
                    std::string(reg_type_suffix(*t)),
                bytes_of(data, size));
    }
    RegCloseKey(key);
}

// The installation's name, edition, version and build, and what the system calls tell of it.
void os_facts(Sources& out) {
    put_registry_values(out, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", KEY_WOW64_64KEY,
                        {L"ProductName", L"EditionID", L"DisplayVersion", L"ReleaseId",
                         L"CurrentVersion", L"CurrentBuildNumber", L"UBR", L"InstallDate"},
                        p::kCurrentVersion);
    const std::string system(p::kSystem);
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            out.put(system + "/architecture", "x64");
            break;
        case PROCESSOR_ARCHITECTURE_INTEL:
            out.put(system + "/architecture", "x86");
            break;
        case 12:
            out.put(system + "/architecture", "ARM64");
            break;  // PROCESSOR_ARCHITECTURE_ARM64
        case PROCESSOR_ARCHITECTURE_ARM:
            out.put(system + "/architecture", "ARM");
            break;
        default:
            break;
    }
    // Now less the time since the system started, in seconds since 1970.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime;
    const std::uint64_t since_1601 = ticks / 10000000 - GetTickCount64() / 1000;
    constexpr std::uint64_t kTo1970 = 11644473600;
    if (since_1601 > kTo1970) out.put(system + "/boot_time", iso_utc(since_1601 - kTo1970));
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID && zone.TimeZoneKeyName[0])
        out.put(system + "/time_zone",
                to_utf8(Text(zone.TimeZoneKeyName,
                             zone.TimeZoneKeyName + wcslen(zone.TimeZoneKeyName))));
}

// The processor as the registry and the system tell it, for a firmware table without one.
void processor_facts(Sources& out) {
    put_registry_values(out, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                        {L"ProcessorNameString", L"~MHz"}, p::kCentralProcessor);
    const std::string system(p::kSystem);
    DWORD size = 0;
    GetLogicalProcessorInformation(nullptr, &size);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(
        size / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
    size = static_cast<DWORD>(info.size() * sizeof info[0]);
    if (GetLogicalProcessorInformation(info.data(), &size)) {
        unsigned cores = 0, threads = 0;
        for (std::size_t i = 0; i < size / sizeof info[0]; ++i) {
            if (info[i].Relationship != RelationProcessorCore) continue;
            ++cores;
            for (ULONG_PTR mask = info[i].ProcessorMask; mask; mask &= mask - 1) ++threads;
        }
        if (cores) out.put(system + "/cores", std::to_string(cores));
        if (threads) out.put(system + "/threads", std::to_string(threads));
    }
}

// Asks one storage property of an opened disk; its bytes, or nothing.
std::string storage_property(HANDLE disk, STORAGE_PROPERTY_ID id) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = id;
    query.QueryType = PropertyStandardQuery;
    std::string buf(4096, '\0');
    DWORD got = 0;
    if (!DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buf.data(),
                         static_cast<DWORD>(buf.size()), &got, nullptr))
        return {};
    buf.resize(got);
    return buf;
}

// Every physical disk a user may ask about: the descriptors need no access right at all; the
// drive's failure prediction needs read access, an administrator's.
void disks(Sources& out) {
    int missing = 0;
    for (int n = 0; n < 64 && missing < 8; ++n) {
        wchar_t path[40];
        std::swprintf(path, 40, L"\\\\.\\PhysicalDrive%d", n);
        HANDLE disk = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (disk == INVALID_HANDLE_VALUE) {
            ++missing;
            continue;
        }
        missing = 0;
        const std::string base = join(p::kDisks, "PhysicalDrive" + std::to_string(n));
        if (auto d = storage_property(disk, StorageDeviceProperty); !d.empty())
            out.put(base + "/descriptor", std::move(d));
        if (auto s = storage_property(disk, StorageDeviceSeekPenaltyProperty); !s.empty())
            out.put(base + "/seek_penalty", std::move(s));
        else
            out.deny(base + "/seek_penalty", "not told");
        DISK_GEOMETRY_EX geometry{};
        DWORD got = 0;
        if (DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                            sizeof geometry, &got, nullptr) &&
            got >= offsetof(DISK_GEOMETRY_EX, DiskSize) + sizeof geometry.DiskSize)
            out.put(base + "/length", bytes_of(&geometry.DiskSize, sizeof geometry.DiskSize));
        CloseHandle(disk);

        HANDLE readable = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
        if (readable == INVALID_HANDLE_VALUE) {
            out.deny(base + "/predict_failure",
                     GetLastError() == ERROR_ACCESS_DENIED ? "needs an administrator" : "not told");
            continue;
        }
        STORAGE_PREDICT_FAILURE failure{};
        if (DeviceIoControl(readable, IOCTL_STORAGE_PREDICT_FAILURE, nullptr, 0, &failure,
                            sizeof failure, &got, nullptr) &&
            got >= sizeof failure.PredictFailure)
            out.put(base + "/predict_failure", bytes_of(&failure.PredictFailure, 4));
        else
            out.deny(base + "/predict_failure", "not supported");
        CloseHandle(readable);
    }
}

// The connected monitors' EDIDs, as the display driver stored them for each present monitor.
void monitors(Sources& out) {
    using GetClassDevs = HDEVINFO(WINAPI*)(const GUID*, PCWSTR, HWND, DWORD);
    using EnumDeviceInfo = BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
    using OpenDevRegKey = HKEY(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD, REGSAM);
    using DestroyList = BOOL(WINAPI*)(HDEVINFO);
    const auto get_devs = system_function<GetClassDevs>(L"setupapi.dll", "SetupDiGetClassDevsW");
    const auto enum_info =
        system_function<EnumDeviceInfo>(L"setupapi.dll", "SetupDiEnumDeviceInfo");
    const auto open_key = system_function<OpenDevRegKey>(L"setupapi.dll", "SetupDiOpenDevRegKey");
    const auto destroy =
        system_function<DestroyList>(L"setupapi.dll", "SetupDiDestroyDeviceInfoList");
    if (!get_devs || !enum_info || !open_key || !destroy) return;
    // GUID_DEVCLASS_MONITOR.
    static const GUID monitor_class = {
        0x4d36e96e, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    HDEVINFO set = get_devs(&monitor_class, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; i < 64 && enum_info(set, i, &info); ++i) {
        HKEY key = open_key(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        BYTE edid[1024];
        DWORD size = sizeof edid, type = 0;
        if (RegQueryValueExW(key, L"EDID", nullptr, &type, edid, &size) == ERROR_SUCCESS &&
            type == REG_BINARY)
            out.put(join(join(p::kMonitors, std::to_string(i)), "edid"), bytes_of(edid, size));
        RegCloseKey(key);
    }
    destroy(set);
}

void adapters(Sources& out) {
    using GetAddresses = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);
    const auto get = system_function<GetAddresses>(L"iphlpapi.dll", "GetAdaptersAddresses");
    if (!get) return;
    ULONG size = 32 * 1024;
    std::vector<unsigned char> buf;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 3 && status == ERROR_BUFFER_OVERFLOW; ++tries) {
        buf.resize(size);
        status = get(AF_UNSPEC,
                     GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                     nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buf.data()), &size);
    }
    if (status != NO_ERROR) return;
    int n = 0;
    for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buf.data()); a; a = a->Next) {
        if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        const std::string base = join(p::kAdapters, std::to_string(n++));
        out.put(base + "/name",
                a->FriendlyName
                    ? to_utf8(Text(a->FriendlyName, a->FriendlyName + wcslen(a->FriendlyName)))
                    : std::string());
        std::string mac;
        for (ULONG i = 0; i < a->PhysicalAddressLength && i < 8; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i ? ":%02x" : "%02x", a->PhysicalAddress[i]);
            mac += hex;
        }
        out.put(base + "/mac", mac);
        const char* kind = a->IfType == IF_TYPE_IEEE80211         ? "wireless"
                           : a->IfType == IF_TYPE_ETHERNET_CSMACD ? "wired"
                                                                  : "virtual";
        out.put(base + "/kind", kind);
        if (a->OperStatus == IfOperStatusUp && a->TransmitLinkSpeed != 0 &&
            a->TransmitLinkSpeed != ~0ull)
            out.put(base + "/speed_mbps", std::to_string(a->TransmitLinkSpeed / 1000000));
        else
            out.put(base + "/speed_mbps", "0");
        std::string lines;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const SOCKADDR* at = u->Address.lpSockaddr;
            if (!at || (at->sa_family != AF_INET && at->sa_family != AF_INET6)) continue;
            // The numeric form, by the system's own writer of IPv6's shortened form.
            std::string address;
            if (at->sa_family == AF_INET) {
                const auto* b = reinterpret_cast<const unsigned char*>(
                    &reinterpret_cast<const sockaddr_in*>(at)->sin_addr);
                char text[16];
                std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
                address = text;
            } else {
                using ToString = PWSTR(NTAPI*)(const IN6_ADDR*, PWSTR);
                static const auto to_string =
                    system_function<ToString>(L"ntdll.dll", "RtlIpv6AddressToStringW");
                wchar_t text[64] = {};
                if (!to_string ||
                    !to_string(&reinterpret_cast<const sockaddr_in6*>(at)->sin6_addr, text))
                    continue;
                address = to_utf8(Text(text, text + wcslen(text)));
            }
            const char* origin = u->PrefixOrigin == IpPrefixOriginDhcp     ? "dhcp"
                                 : u->PrefixOrigin == IpPrefixOriginManual ? "static"
                                                                           : "-";
            lines += address_line(address, u->OnLinkPrefixLength, at->sa_family == AF_INET6 ? "-" : origin);
        }
        out.put(base + "/addresses", lines);
    }
}

// One registry view's uninstall entries, each value by name and type.
void uninstall_view(Sources& out, HKEY root, REGSAM view, std::string_view name) {
    HKEY list;
    if (RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                      KEY_READ | view, &list) != ERROR_SUCCESS)
        return;
    const std::string vbase = join(p::kUninstall, name);
    for (DWORD i = 0; i < 20000; ++i) {
        wchar_t sub[256];
        DWORD sub_size = 256;
        if (RegEnumKeyExW(list, i, sub, &sub_size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY key;
        if (RegOpenKeyExW(list, sub, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) continue;
        const std::string kbase = join(vbase, component(std::wstring(sub, sub_size)));
        for (const wchar_t* value :
             {L"DisplayName", L"DisplayVersion", L"Publisher", L"InstallDate", L"EstimatedSize",
              L"SystemComponent", L"ParentKeyName", L"ReleaseType"}) {
            BYTE data[4096];
            DWORD size = sizeof data, type = 0;
            if (RegQueryValueExW(key, value, nullptr, &type, data, &size) != ERROR_SUCCESS)
                continue;
            const auto t = reg_type_of_code(type);
            if (!t) continue;
            out.put(kbase + "/" + to_utf8(Text(value, value + wcslen(value))) + "." +
                        std::string(reg_type_suffix(*t)),
                    bytes_of(data, size));
        }
        RegCloseKey(key);
    }
    RegCloseKey(list);
    out.put(vbase + "/.view", {});
}

}  // namespace

std::optional<std::string> software_stamp(const std::filesystem::path&) {
    return std::nullopt;  // the uninstall entries tell no time of change of the whole list
}

Sources fetch_sources(const std::filesystem::path&, const FactsWanted& wanted) {
    Sources out;
    firmware(out);
    machine_guid(out);
    os_facts(out);
    processor_facts(out);
    disks(out);
    monitors(out);
    adapters(out);
    fetch_printers(out);
    if (wanted.software && !wanted.software_unchanged) {
        uninstall_view(out, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "machine64");
        uninstall_view(out, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "machine32");
        uninstall_view(out, HKEY_CURRENT_USER, 0, "user");
    }
    return out;
}

}  // namespace kadmar::facts
