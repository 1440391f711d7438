#pragma once
// Windows versions by the names people know them by: "Windows 7 SP1 (6.1.7601)",
// "Windows 11 23H2 (10.0.22631)". The report's OS line gives the kernel's version and build
// ("Windows NT 6.1 (Build 7601)"); the facts' registry values, where a run has them, give the
// release (DisplayVersion) and whether it is a server. The registry's product name is not taken
// as the name: Windows 11 still calls itself "Windows 10" there.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kadmar {

struct WindowsVersion {
    std::int64_t major = 0, minor = 0, build = 0;
};

// The version of a report's OS text; nothing for another system's text.
std::optional<WindowsVersion> windows_version_of_report(std::string_view os);

// What the facts add: the release ("23H2"), the product name (only "Server" is taken from it).
struct WindowsFacts {
    std::optional<std::string> release, product_name;
};

// The version's name with its release and version figures; nothing for a version the rule does
// not know (an NT before 5.0, a version from a system not Windows).
std::optional<std::string> windows_name(const WindowsVersion& v, const WindowsFacts& facts = {});

// The name of a run's Windows: the report's OS text with the facts object's os members, where
// given (its "build" wins over the report's where both are there).
std::optional<std::string> windows_name(std::string_view report_os,
                                        std::optional<std::string_view> facts_json);

}  // namespace kadmar
