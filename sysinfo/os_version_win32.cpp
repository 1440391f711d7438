// The Windows version. The manifest declares every version up to 10 and 11, so the answer is
// the system's own, not the one an undeclared program is told.
#include <windows.h>

#include "sysinfo/os_version.h"

namespace kadmar {

std::optional<VersionFacts> read_version() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&v)) return std::nullopt;
#pragma GCC diagnostic pop
    VersionFacts f;
    f.platform_word = windows_platform_word(v.dwPlatformId);
    f.major = v.dwMajorVersion;
    f.minor = v.dwMinorVersion;
    // Whole and signed: on platform 1 the upper half carries the version too.
    f.build = static_cast<std::int32_t>(v.dwBuildNumber);
    return f;
}

}  // namespace kadmar
