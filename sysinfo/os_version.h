#pragma once
// The operating system's version; absent when it cannot be had.
#include <cstdint>
#include <optional>

#include "base/text.h"

namespace kadmar {

struct VersionFacts {
    Text platform_word;  // "Windows NT ", "Linux ", or empty
    std::int64_t major = 0, minor = 0, build = 0;
};

std::optional<VersionFacts> read_version();

// The platform word of a Windows platform id; empty for an id the table does not know.
inline Text windows_platform_word(std::uint32_t platform_id) {
    switch (platform_id) {
        case 0:
            return u"Windows 32s ";
        case 1:
            return u"Windows 95 ";
        case 2:
            return u"Windows NT ";
        default:
            return {};
    }
}

}  // namespace kadmar
