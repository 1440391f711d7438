// Drives on Windows: the logical drives' roots, their type, volume, free space and share name,
// each part of each drive read by a worker of its own so that one that hangs costs one deadline.
#include "sysinfo/drives_win32.h"

#include <windows.h>
#include <winnetwk.h>

#include <iterator>
#include <utility>

#include "base/bounded.h"
#include "base/system_dll_win32.h"
#include "sysinfo/drives.h"

namespace kadmar {
namespace win32_drives {

int type_code(unsigned win32_type) {
    return win32_type <= DRIVE_NO_ROOT_DIR ? kDriveUnknown : static_cast<int>(win32_type) - 1;
}

std::vector<std::wstring> split_roots(const std::wstring& drive_strings) {
    std::vector<std::wstring> roots;
    std::size_t at = 0;
    while (at < drive_strings.size()) {
        const auto end = drive_strings.find(L'\0', at);
        if (end == at) break;  // the second NUL ends the list
        roots.push_back(drive_strings.substr(at, end == std::wstring::npos ? end : end - at));
        if (end == std::wstring::npos) break;
        at = end + 1;
    }
    return roots;
}

std::vector<DriveFacts> read_all_within(const std::vector<std::wstring>& roots, PartReader read,
                                        std::chrono::milliseconds deadline) {
    constexpr std::size_t kParts = std::size(kDriveParts);
    // The drive queries have time-outs of their own: without a thread they are asked here.
    const auto parts =
        each_within<DriveFacts>({deadline, NoThread::RunHere}, roots.size() * kParts,
                                [roots, read = std::move(read)](std::size_t i) {
                                    return read(roots[i / kParts], kDriveParts[i % kParts]);
                                });
    std::vector<DriveFacts> drives(roots.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i]) continue;
        DriveFacts& d = drives[i / kParts];
        const DriveFacts& p = *parts[i];
        for (auto [to, from] :
             {std::pair{&d.file_system, &p.file_system}, std::pair{&d.share_name, &p.share_name},
              std::pair{&d.volume_name, &p.volume_name}})
            if (*from) *to = *from;
        if (p.type) d.type = p.type;
        if (p.free_bytes) d.free_bytes = p.free_bytes;
        if (p.total_bytes) d.total_bytes = p.total_bytes;
        if (p.serial) d.serial = p.serial;
    }
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (!roots[i].empty()) drives[i].letter = Text(1, static_cast<char16_t>(roots[i][0]));
    return drives;
}

}  // namespace win32_drives

namespace {

Text text(const wchar_t* s) {
    return Text(reinterpret_cast<const char16_t*>(s));
}

DriveFacts read_part(const std::wstring& root, win32_drives::DrivePart part) {
    // A drive without a medium fails its queries instead of asking for a disk; per thread, so
    // the rest of the program keeps its own error mode.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    DriveFacts d;
    switch (part) {
        case win32_drives::DrivePart::Type: {
            d.type = win32_drives::type_code(GetDriveTypeW(root.c_str()));
            if (d.type != kDriveNetwork) break;
            // The share of a mapped letter, "\\server\share", from the connection itself.
            const std::wstring local = root.substr(0, 2);
            wchar_t remote[MAX_PATH + 1] = {};
            DWORD size = MAX_PATH + 1;
            static const auto connection =
                system_function<decltype(&WNetGetConnectionW)>(L"mpr.dll", "WNetGetConnectionW");
            if (connection && connection(local.c_str(), remote, &size) == NO_ERROR)
                d.share_name = text(remote);
            break;
        }
        case win32_drives::DrivePart::Volume: {
            wchar_t label[MAX_PATH + 1] = {}, fs[MAX_PATH + 1] = {};
            DWORD serial = 0;
            if (GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, nullptr, nullptr,
                                      fs, MAX_PATH + 1)) {
                d.volume_name = text(label);
                d.file_system = text(fs);
                d.serial = static_cast<std::int32_t>(serial);
            }
            break;
        }
        case win32_drives::DrivePart::FreeSpace: {
            ULARGE_INTEGER free_to_caller{}, total{};
            if (GetDiskFreeSpaceExW(root.c_str(), &free_to_caller, &total, nullptr)) {
                d.free_bytes = free_to_caller.QuadPart;
                d.total_bytes = total.QuadPart;
            }
            break;
        }
    }
    SetThreadErrorMode(old_mode, nullptr);
    return d;
}

}  // namespace

std::vector<DriveFacts> read_drives(std::chrono::milliseconds deadline) {
    std::wstring buf(256, L'\0');
    DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(buf.size()), buf.data());
    if (n > buf.size()) {
        buf.assign(n + 1, L'\0');
        n = GetLogicalDriveStringsW(static_cast<DWORD>(buf.size()), buf.data());
    }
    if (n == 0 || n > buf.size()) return {};
    buf.resize(n);
    return win32_drives::read_all_within(win32_drives::split_roots(buf), read_part, deadline);
}

}  // namespace kadmar
