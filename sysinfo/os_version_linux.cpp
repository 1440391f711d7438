// The kernel release: "6.1.0-18-amd64" is 6.1 build 0.
#include "sysinfo/os_version_linux.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "sysinfo/os_version.h"

namespace kadmar {

std::optional<VersionFacts> version_from_release(std::string_view release) {
    std::int64_t parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t end = at;
        // Nine digits at most are taken, so the number fits easily; a tenth is no dot and ends the
        // reading.
        while (end < release.size() && release[end] >= '0' && release[end] <= '9' && end - at < 9)
            ++end;
        // An empty later part keeps its zero: "5." gives 5.0 build 0.
        if (end == at) {
            if (i == 0) return std::nullopt;  // not a release number at all
            break;
        }
        parts[i] = std::strtoll(std::string(release.substr(at, end - at)).c_str(), nullptr, 10);
        // Only a dot leads to another part: "6.8-rc1" stops at the hyphen and gives 6.8 build 0.
        if (end >= release.size() || release[end] != '.') break;
        at = end + 1;
    }
    return VersionFacts{u"Linux ", parts[0], parts[1], parts[2]};
}

std::optional<VersionFacts> read_version() {
    struct utsname u {};
    if (::uname(&u) != 0) return std::nullopt;
    return version_from_release(u.release);
}

}  // namespace kadmar
