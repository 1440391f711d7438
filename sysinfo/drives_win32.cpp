// Drives on Windows: the logical drives' roots, their type, volume, free space and share name,
// each drive read by a worker of its own so that one that hangs costs one deadline.
#include "sysinfo/drives_win32.h"

#include <windows.h>
#include <winnetwk.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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

std::vector<DriveFacts> read_all_within(
    const std::vector<std::wstring>& roots,
    std::function<void(const std::wstring& root, const Update& update)> read,
    std::chrono::milliseconds deadline) {
    // A worker still blocked at the deadline is left behind; it owns its share of the state.
    struct Shared {
        std::mutex m;
        std::condition_variable done;
        std::size_t left = 0;
        std::vector<DriveFacts> drives;
    };
    auto q = std::make_shared<Shared>();
    q->drives.resize(roots.size());
    q->left = roots.size();
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (!roots[i].empty()) q->drives[i].letter = Text(1, static_cast<char16_t>(roots[i][0]));
    auto shared_read = std::make_shared<decltype(read)>(std::move(read));
    for (std::size_t i = 0; i < roots.size(); ++i) {
        std::thread([q, i, root = roots[i], shared_read] {
            const Update update = [&q, i](const std::function<void(DriveFacts&)>& change) {
                std::lock_guard lock(q->m);
                change(q->drives[i]);
            };
            (*shared_read)(root, update);
            std::lock_guard lock(q->m);
            if (--q->left == 0) q->done.notify_all();
        }).detach();
    }
    std::unique_lock lock(q->m);
    q->done.wait_for(lock, deadline, [&] { return q->left == 0; });
    return q->drives;  // a copy: late answers change only the workers' own state
}

}  // namespace win32_drives

namespace {

Text text(const wchar_t* s) {
    return Text(reinterpret_cast<const char16_t*>(s));
}

void read_drive(const std::wstring& root, const win32_drives::Update& update) {
    // A drive without a medium fails its queries instead of asking for a disk; per thread, so
    // the rest of the program keeps its own error mode.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);

    const int type = win32_drives::type_code(GetDriveTypeW(root.c_str()));
    update([&](DriveFacts& d) { d.type = type; });

    if (type == kDriveNetwork) {
        // The share of a mapped letter, "\\server\share", from the connection itself.
        const std::wstring local = root.substr(0, 2);
        wchar_t remote[MAX_PATH + 1] = {};
        DWORD size = MAX_PATH + 1;
        if (WNetGetConnectionW(local.c_str(), remote, &size) == NO_ERROR)
            update([&](DriveFacts& d) { d.share_name = text(remote); });
    }

    wchar_t label[MAX_PATH + 1] = {}, fs[MAX_PATH + 1] = {};
    DWORD serial = 0;
    if (GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, nullptr, nullptr, fs,
                              MAX_PATH + 1)) {
        update([&](DriveFacts& d) {
            d.volume_name = text(label);
            d.file_system = text(fs);
            d.serial = static_cast<std::int32_t>(serial);
        });
    }

    ULARGE_INTEGER free_to_caller{};
    if (GetDiskFreeSpaceExW(root.c_str(), &free_to_caller, nullptr, nullptr))
        update([&](DriveFacts& d) { d.free_bytes = free_to_caller.QuadPart; });

    SetThreadErrorMode(old_mode, nullptr);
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
    return win32_drives::read_all_within(win32_drives::split_roots(buf), read_drive, deadline);
}

}  // namespace kadmar
