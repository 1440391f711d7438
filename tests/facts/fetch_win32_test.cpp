// The Windows fetcher on the system the tests run on: every fact it gives is a value or a
// reason, and the lists hold what the system's own calls list.
#include <windows.h>

#include <gtest/gtest.h>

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
    wchar_t guid[128];
    DWORD size = sizeof guid;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size) == ERROR_SUCCESS) {
        ASSERT_TRUE(f.identity.os_install_id.value);
        EXPECT_EQ(f.identity.os_install_id.value->size(), wcslen(guid));
    }
}

}  // namespace
}  // namespace kadmar::facts
