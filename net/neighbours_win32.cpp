// clang-format off
#include <winsock2.h>  // before anything that includes windows.h
#include <iphlpapi.h>
// clang-format on

#include <cstring>
#include <vector>

#include "base/system_dll_win32.h"
#include "net/neighbours.h"

namespace kadmar {

Neighbours read_neighbours() {
    static const auto table =
        system_function<decltype(&GetIpNetTable)>(L"iphlpapi.dll", "GetIpNetTable");
    Neighbours out;
    if (!table) return out;
    ULONG size = 0;
    if (table(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return out;
    std::vector<unsigned char> buf(size);
    auto* rows = reinterpret_cast<MIB_IPNETTABLE*>(buf.data());
    if (table(rows, &size, FALSE) != NO_ERROR) return out;
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_IPNETROW& r = rows->table[i];
        // Dynamic and static entries; an invalid one has no address learned.
        if (r.dwType != 3 && r.dwType != 4) continue;
        if (r.dwPhysAddrLen != 6) continue;
        Ipv4 a;
        std::memcpy(a.data(), &r.dwAddr, 4);
        if (auto m = mac_text(std::span<const std::uint8_t>(r.bPhysAddr, 6)))
            out[host_order(a)] = std::move(*m);
    }
    return out;
}

}  // namespace kadmar
