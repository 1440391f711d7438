// The Windows fetcher on the system the tests run on: every fact it gives is a value or a
// reason, and the lists hold what the system's own calls list.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <set>
#include <string>
#include <vector>

#include "facts/assemble.h"
#include "facts/facts_json.h"
#include "facts/fetch.h"
#include "facts/printers.h"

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

// Every printer the spooler names, local or a connection, once, with at most one default.
TEST(WindowsFetch, PrintersAsTheSpoolerListsThem) {
    Sources sources;
    fetch_printers(sources);
    const auto got = parse_printers(sources.get(kWindowsPrinters));
    ASSERT_TRUE(got.value) << got.why;
    std::set<std::string> names;
    int defaults = 0;
    for (const Printer& p : *got.value) {
        names.insert(*p.name.value);
        defaults += p.is_default.value.value_or(false);
    }
    EXPECT_EQ(names.size(), got.value->size());
    EXPECT_LE(defaults, 1);
    DWORD needed = 0, count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed + 1);
    ASSERT_TRUE(EnumPrintersW(flags, nullptr, 4, buf.data(), needed, &needed, &count));
    std::set<std::string> listed;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        const int n =
            WideCharToMultiByte(CP_UTF8, 0, info[i].pPrinterName, -1, nullptr, 0, nullptr, nullptr);
        std::string name(n > 0 ? n - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, info[i].pPrinterName, -1, name.data(), n, nullptr, nullptr);
        listed.insert(name);
    }
    EXPECT_EQ(names, listed);
}

}  // namespace
}  // namespace kadmar::facts
