// Windows versions named as people know them, from the report's OS text and the facts' os.
#include "inventory/windows_name.h"

#include <gtest/gtest.h>

namespace kadmar {
namespace {

TEST(WindowsName, NamesTheReportsVersionWithTheFacts) {
    const struct {
        const char* os;     // the report's text
        const char* facts;  // the facts object, or null
        const char* name;   // expected, or null for none
    } cases[] = {
        {"Windows NT 6.1 (Build 7601)", nullptr, "Windows 7 SP1 (6.1.7601)"},
        {"Windows NT 6.1 (Build 7600)", nullptr, "Windows 7 (6.1.7600)"},
        {"Windows NT 5.1 (Build 2600)", nullptr, "Windows XP (5.1.2600)"},
        {"Windows NT 6.3 (Build 9600)", nullptr, "Windows 8.1 (6.3.9600)"},
        {"Windows NT 10.0 (Build 19045)", nullptr, "Windows 10 22H2 (10.0.19045)"},
        {"Windows NT 10.0 (Build 22631)", nullptr, "Windows 11 23H2 (10.0.22631)"},
        // A build between two the table knows takes the release below it.
        {"Windows NT 10.0 (Build 22635)", nullptr, "Windows 11 23H2 (10.0.22635)"},
        // Windows 11's registry still says "Windows 10": the build names it.
        {"Windows NT 10.0 (Build 22631)",
         R"({"os":{"name":"Windows 10 Pro","version":"23H2","build":"22631.2861"}})",
         "Windows 11 23H2 (10.0.22631)"},
        // The facts' build and release win: a report written under a compatibility shim
        // tells an older version than the machine's.
        {"Windows NT 6.2 (Build 9200)",
         R"({"os":{"name":"Windows 10 Pro","version":"22H2","build":"19045.3803"}})",
         "Windows 10 22H2 (10.0.19045)"},
        {"Windows NT 10.0 (Build 26100)", R"({"os":{"name":"Windows 11 Pro","version":"24H2"}})",
         "Windows 11 24H2 (10.0.26100)"},
        {"Windows NT 10.0 (Build 17763)",
         R"({"os":{"name":"Windows Server 2019 Standard","version":"1809"}})",
         "Windows Server 2019 1809 (10.0.17763)"},
        {"Windows NT 6.1 (Build 7601)", R"({"os":{"name":"Windows Server 2008 R2 Standard"}})",
         "Windows Server 2008 R2 SP1 (6.1.7601)"},
        // Before Windows 10 the registry's "version" is CurrentVersion, no release.
        {"Windows NT 6.1 (Build 7601)",
         R"({"os":{"name":"Windows 7 Professional","version":"6.1"}})", "Windows 7 SP1 (6.1.7601)"},
        // Unknown values and facts of another shape leave the report's version alone.
        {"Windows NT 10.0 (Build 19045)", R"({"os":{"name":null,"version":null,"build":null}})",
         "Windows 10 22H2 (10.0.19045)"},
        {"Windows NT 10.0 (Build 19045)", R"({"os":null})", "Windows 10 22H2 (10.0.19045)"},
        {"Windows NT 10.0 (Build 19045)", "null", "Windows 10 22H2 (10.0.19045)"},
        {"Windows NT 10.0 (Build 19045)", R"({"os":{"build":"x19045"}})",
         "Windows 10 22H2 (10.0.19045)"},
        // Not a Windows the rule knows: nothing.
        {"Linux 6.1.0", nullptr, nullptr},
        {"Windows NT 4.0 (Build 1381)", nullptr, nullptr},
        {"Windows 95 4.0 (Build 950)", nullptr, nullptr},
        {"Windows NT 10.0 (Build 19045", nullptr, nullptr},
        {"Windows NT 10.0 (Build 19045) ", nullptr, nullptr},
        {"Windows NT 10 (Build 19045)", nullptr, nullptr},
        {"Windows NT 10.0 (Build -1)", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto facts = c.facts ? std::optional<std::string_view>(c.facts) : std::nullopt;
        const auto name = windows_name(c.os, facts);
        if (c.name)
            EXPECT_EQ(name, std::optional<std::string>(c.name))
                << c.os << " " << (c.facts ? c.facts : "");
        else
            EXPECT_EQ(name, std::nullopt) << c.os;
    }
}

}  // namespace
}  // namespace kadmar
