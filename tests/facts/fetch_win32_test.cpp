// The Windows fetcher on the system the tests run on: every fact it gives is a value or a
// reason, and the lists hold what the system's own calls list.
#include <gtest/gtest.h>
#include <windows.h>

#include "facts/assemble.h"
#include "facts/facts_json.h"
#include "facts/fetch.h"

namespace kadmar::facts {
namespace {

TEST(WindowsFetch, FactsFromThisSystem) {
    const Sources sources = fetch_sources({}, {.software = true});
    const MachineFacts f = make_facts(sources, {.software = true});
    const std::string json = facts_json(f);
    EXPECT_EQ(json.rfind("{\"identity\":", 0), 0u);
    // A fact is known or says why not.
    for (const TextFact* t : {&f.identity.system.manufacturer, &f.identity.system.serial,
                              &f.identity.bios.vendor, &f.identity.os_install_id})
        EXPECT_TRUE(t->value || !t->why.empty());
    ASSERT_TRUE(f.disks.value);
    for (const Disk& d : *f.disks.value) EXPECT_TRUE(d.name.value);
    ASSERT_TRUE(f.software.value || f.software.why == kNotFound);
    // The installation's id as the registry holds it.
    wchar_t guid[128] = {};
    DWORD size = sizeof guid - sizeof(wchar_t);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        if (RegQueryValueExW(key, L"MachineGuid", nullptr, nullptr, reinterpret_cast<BYTE*>(guid),
                             &size) == ERROR_SUCCESS) {
            ASSERT_TRUE(f.identity.os_install_id.value);
            EXPECT_EQ(f.identity.os_install_id.value->size(), wcslen(guid));
        }
        RegCloseKey(key);
    }
}

}  // namespace
}  // namespace kadmar::facts
