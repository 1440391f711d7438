// A machine's hardware and software across runs, from the facts lines: exactly the changes and
// flags each edit of a run's facts brings, compared only where both runs read the item.
#include "inventory/history_facts.h"

#include <gtest/gtest.h>

namespace kadmar::history {
// PrintTo(const Change&) is history_test.cpp's.
namespace {

// One office machine's facts as the writer puts them (the members the history reads).
const std::string kFacts =
    R"({"identity":{"system":{"manufacturer":"LENOVO","serial":"PF0ABCDE",)"
    R"("uuid":"6B29FC40-CA47-1067-B31D-00DD010662DA"},"bios":{"version":"N1MET64W 1.49"},)"
    R"("os_install_id":"1111"},"os":{"edition":"Professional"},)"
    R"("memory":[{"slot":"DIMM0","size_bytes":8589934592},{"slot":"DIMM1","size_bytes":8589934592}],)"
    R"("disks":[{"name":"sda","serial":"S1","health":"ok"},{"name":"sdb","serial":"S2","health":"ok"}],)"
    R"("volumes":[{"mount":"C:","total_bytes":255000000000}],)"
    R"("network":[{"name":"eth0","mac":"02:00:00:00:00:01"}],)"
    R"("monitors":[{"maker":"DEL","model":"U2419H","serial":"M1"}],)"
    R"("software":[{"name":"7-Zip","version":"19.00"},{"name":"Firefox","version":"115.0"}],)"
    R"("software_sha256":"aaaa"})";

// Works on a copy of kFacts and applies the edits in order, so a later edit searches the text an
// earlier one has already changed. Each edit replaces only the first match, which is why the cases
// quote enough around a value to make it unique: 8589934592 stands in both memory modules, so the
// edits name DIMM1 with it.
std::string edited(const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string s = kFacts;
    for (const auto& [from, to] : edits) {
        const auto at = s.find(from);
        if (at == std::string::npos) {
            // A mistyped edit would leave the facts as they were, and a case that expects no
            // change would then pass without testing anything. ADD_FAILURE is used because the
            // fatal macros return void and do not compile in a function that returns a string.
            ADD_FAILURE() << "no " << from;
            continue;
        }
        // An empty replacement deletes the text. Edits that drop a list's last element take the
        // comma before it along, so the JSON stays valid.
        s.replace(at, from.size(), to);
    }
    return s;
}

TEST(HistoryFacts, EachEditOfTheFactsGivesExactlyItsChanges) {
    using V = std::optional<std::string>;
    const V none;
    struct Case {
        const char* name;
        // An item "not read" is made by turning "disks":[ into "disks":null,"x":[ so that the old
        // array hangs on under a key of no meaning and the brackets still match.
        std::vector<std::pair<std::string, std::string>> edits;
        // Written as field, key, before, after. The key depends on the field: an added or removed
        // disk goes by its serial with the name as value, while a replaced disk goes by its name
        // with the two serials as values. Changes to the machine as a whole, such as the BIOS,
        // have no key.
        std::vector<Change> changes;
    } cases[] = {
        {"the same facts again", {}, {}},
        {"a disk added",
         {{R"({"name":"sdb","serial":"S2","health":"ok"})",
           R"({"name":"sdb","serial":"S2","health":"ok"},{"name":"sdc","serial":"S3"})"}},
         {{"disk_added", "S3", none, "sdc"}}},
        {"a disk removed", {{R"(,{"name":"sdb","serial":"S2","health":"ok"})", ""}},
         {{"disk_removed", "S2", "sdb", none}}},
        {"a disk replaced in its place", {{R"("serial":"S2")", R"("serial":"S9")"}},
         {{"disk_replaced", "sdb", "S2", "S9"}}},
        {"a disk without a serial is not told apart", {{R"("serial":"S2")", R"("serial":null)"}},
         {{"disk_removed", "S2", "sdb", none}}},
        {"disks not read: nothing known changed", {{R"("disks":[)", R"("disks":null,"x":[)"}}, {}},
        {"a volume grown", {{"255000000000", "510000000000"}},
         {{"volume_size", "C:", "255000000000", "510000000000"}}},
        {"a module removed",
         {{R"(,{"slot":"DIMM1","size_bytes":8589934592})", ""}},
         {{"memory_module_removed", "DIMM1", "8589934592", none}}},
        {"a module swapped for a bigger one", {{R"("DIMM1","size_bytes":8589934592)",
                                               R"("DIMM1","size_bytes":17179869184)"}},
         {{"memory_module_added", "DIMM1", none, "17179869184"},
          {"memory_module_removed", "DIMM1", "8589934592", none}}},
        {"memory not read (no root): no change", {{R"("memory":[)", R"("memory":null,"x":[)"}}, {}},
        {"a monitor swapped",
         {{R"("serial":"M1")", R"("serial":"M2")"}},
         {{"monitor_connected", "M2", none, "DEL U2419H"}, {"monitor_gone", "M1", "DEL U2419H", none}}},
        {"an adapter's MAC changed", {{"02:00:00:00:00:01", "02:00:00:00:00:02"}},
         {{"adapter_changed", "eth0", "02:00:00:00:00:01", "02:00:00:00:00:02"}}},
        {"the BIOS updated", {{"N1MET64W 1.49", "N1MET70W 1.55"}},
         {{"bios_updated", none, "N1MET64W 1.49", "N1MET70W 1.55"}}},
        {"the edition changed", {{"Professional", "Enterprise"}},
         {{"os_edition", none, "Professional", "Enterprise"}}},
        {"reinstalled on the same hardware", {{R"("os_install_id":"1111")", R"("os_install_id":"2222")"}},
         {{"reinstalled", none, "1111", "2222"}}},
        {"an installation id not read is no reinstall",
         {{R"("os_install_id":"1111")", R"("os_install_id":null)"}}, {}},
        {"software installed, upgraded and removed",
         {{R"({"name":"7-Zip","version":"19.00"},{"name":"Firefox","version":"115.0"})",
           R"({"name":"Firefox","version":"128.0"},{"name":"LibreOffice","version":"7.6"})"},
          {"aaaa", "bbbb"}},
         {{"software_removed", "7-Zip", "19.00", none},
          {"software_upgraded", "Firefox", "115.0", "128.0"},
          {"software_installed", "LibreOffice", none, "7.6"}}},
        {"a list written only as its hash, the same: nothing",
         {{R"("software":[{"name":"7-Zip","version":"19.00"},{"name":"Firefox","version":"115.0"}])",
           R"("software":null)"}},
         {}},
    };
    for (const auto& c : cases) {
        // The unedited facts are always the earlier run, so a case describes what the later run
        // shows. In the last case the software list is null but its hash is still "aaaa", and
        // equal hashes are enough to say that nothing changed.
        const auto before = facts_seen(kFacts), after = facts_seen(edited(c.edits));
        // Both results are dereferenced on the next line, so a failed parse has to end the test
        // here.
        ASSERT_TRUE(before && after) << c.name;
        // Compares whole vectors: a missing change, an extra one or another order fails. The
        // module swapped for a bigger one, for example, must give the added entry before the
        // removed one.
        EXPECT_EQ(compare_facts(*before, *after), c.changes) << c.name;
    }
    // A JSON null parses, yet it must count as no facts at all and not as facts in which nothing
    // was read.
    EXPECT_FALSE(facts_seen("null"));
}

// Through the tracker: a run without facts (or with a list not read) is compared with none; the
// next run with facts is compared with what the facts last told, and a list written only as its
// hash stands for the list last written whole.
TEST(HistoryFacts, TrackerComparesWithWhatTheFactsLastTold) {
    InventoryRecord run;
    run.complete = true;
    run.system.computer_name = "OFFICE-7";
    // Every run gets the same computer name, since the name is what puts the runs into one
    // machine's history. Passing nullopt gives a run that carries no facts.
    auto with = [&](std::optional<std::string> facts) {
        InventoryRecord r = run;
        r.facts = std::move(facts);
        return r;
    };
    // Only the list is taken out. The hash "aaaa" stays and ties this run to the list that the
    // first run wrote whole.
    const std::string hash_only = edited(
        {{R"("software":[{"name":"7-Zip","version":"19.00"},{"name":"Firefox","version":"115.0"}])",
          R"("software":null)"}});
    // The hash has to change together with the list, as it would in a real run; with "aaaa" left
    // in place the two lists would count as the same.
    const std::string upgraded = edited({{R"("version":"115.0")", R"("version":"128.0")"},
                                         {"aaaa", "bbbb"},
                                         {"N1MET64W 1.49", "N1MET70W 1.55"}});
    struct Step {
        InventoryRecord run;
        // The fourth run shows what the tracker must remember: the run before it had only the
        // hash, so Firefox going from 115.0 to 128.0 can be found only against the list of the
        // first run. The fifth run repeats the fourth and must bring nothing.
        std::vector<std::string> fields;
    } steps[] = {
        {with(kFacts), {}},
        {with(std::nullopt), {}},  // a run without --facts
        {with(hash_only), {}},
        {with(upgraded), {"bios_updated", "software_upgraded"}},
        {with(upgraded), {}},
    };
    // One tracker serves all the steps, so their order matters: each expectation rests on what the
    // runs before it left behind.
    Tracker tracker;
    std::int64_t id = 0;
    for (const auto& s : steps) {
        std::vector<std::string> fields;
        for (const auto& c : tracker.next(++id, s.run).changes) fields.push_back(c.field);
        EXPECT_EQ(fields, s.fields) << "run " << id;
    }
}

TEST(HistoryFacts, StatesTheFactsShowAreFlaggedWhileTheyHold) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        std::vector<std::string> flags;  // kind[drive]
    } cases[] = {
        {"healthy, a real UUID", {}, {}},
        {"a disk failing", {{R"("serial":"S2","health":"ok")", R"("serial":"S2","health":"failing")"}},
         {"disk_unhealthy[sdb]"}},
        {"health not read is not a failure", {{R"("serial":"S2","health":"ok")", R"("serial":"S2","health":null)"}}, {}},
        {"a UUID the writer marked a placeholder",
         {{R"("uuid":"6B29FC40-CA47-1067-B31D-00DD010662DA"})",
           R"("uuid":"03000200-0400-0500-0006-000700080009","placeholders":["uuid"]})"}},
         {"placeholder_uuid[]"}},
    };
    for (const auto& c : cases) {
        const auto f = facts_seen(edited(c.edits));
        // Guards the dereference in the loop below.
        ASSERT_TRUE(f) << c.name;
        std::vector<std::string> kinds;
        for (const auto& flag : facts_flags(*f)) {
            kinds.push_back(flag.kind + "[" + flag.drive.value_or("") + "]");
            // A flag drawn from the facts has to be a state, so that it leaves the machine's row
            // once the latest run no longer shows it. As an event it would stay on for a number of
            // imports after the disk was well again.
            EXPECT_EQ(lasting_of(flag.kind), Lasting::State) << flag.kind;
        }
        EXPECT_EQ(kinds, c.flags) << c.name;
    }
}

// One installation id on machines of different hardware: a cloned image. Hardware is told
// apart by what both facts read, placeholders left out.
TEST(HistoryFacts, AnImageOnDifferentHardwareIsCloned) {
    // The serial is passed as JSON text with its own quotes, so that a caller can also pass a bare
    // null; the other strings are quoted here. "\"SN1\"" gives "serial":"SN1", and "null" gives
    // "serial":null.
    auto facts = [](const std::string& install, const std::string& serial, const std::string& mac,
                    const std::string& uuid = "6B29FC40-CA47-1067-B31D-00DD010662DA",
                    bool uuid_placeholder = false) {
        // The wireless adapter has the same MAC in every machine built here. The two VM cases
        // share that MAC and still expect different hardware, so a match on it must not make two
        // machines one.
        const std::string json =
            R"({"identity":{"system":{"manufacturer":"HP","product":"ProDesk","serial":)" +
            serial + R"(,"uuid":")" + uuid + "\"" +
            (uuid_placeholder ? R"(,"placeholders":["uuid"])" : "") +
            R"(},"os_install_id":")" + install + R"("},"network":[{"name":"eth0","mac":")" + mac +
            R"(","kind":"wired"},{"name":"wlan0","mac":"00:00:00:00:00:01","kind":"wireless"}]})";
        return std::make_shared<const FactsSeen>(*facts_seen(json));
    };
    auto mac = [](int i) {
        // Seventeen characters and the closing zero. The last two bytes come from i: 10 gives
        // 02:00:00:00:00:0a and 300 would give 02:00:00:00:01:2c.
        char m[18];
        std::snprintf(m, sizeof m, "02:00:00:00:%02x:%02x", i / 256, i % 256);
        return std::string(m);
    };
    {
        // 50 machines from one image without a fresh identity: each one flagged.
        std::vector<Install> installs;
        // Serial, wired MAC and UUID are the machine's own, and only the installation id "IMAGE"
        // is shared. Starting at 10 keeps the UUID's last part two digits long, from 10 to 59, so
        // each UUID has its full length.
        for (int i = 0; i < 50; ++i)
            installs.push_back({"pc-" + std::to_string(i),
                                facts("IMAGE", "\"SN" + std::to_string(i) + "\"", mac(i),
                                      "00000000-0000-0000-0000-0000000000" +
                                          std::to_string(10 + i))});
        // All 50 come back, not 49: nothing tells which machine was the source of the image, so
        // none is left out.
        EXPECT_EQ(cloned(installs).size(), 50u);
    }
    const std::string placeholder = "03000200-0400-0500-0006-000700080009";
    struct Case {
        const char* name;
        std::shared_ptr<const FactsSeen> a, b;
        // The two answers are separate. Different hardware is a clone only if the installation is
        // shared as well, so the first pair is false and false, the second false and true. Facts
        // that name no hardware count as the same, which keeps a lack of data from being reported
        // as a clone.
        bool same_hardware, cloned;
    } cases[] = {
        {"two VMs, one placeholder UUID, other MACs, own installations",
         facts("VM-A", "null", mac(1), placeholder, true),
         facts("VM-B", "null", mac(2), placeholder, true), false, false},
        {"two VMs cloned whole: one placeholder UUID, one installation, other MACs",
         facts("VM", "null", mac(1), placeholder, true), facts("VM", "null", mac(2), placeholder, true),
         false, true},
        {"one PC under two names (renamed): same hardware, not a clone",
         facts("ID", "\"SN1\"", mac(1)), facts("ID", "\"SN1\"", mac(1)), true, false},
        {"a placeholder serial tells nothing; the MACs do",
         facts("ID", "\"To Be Filled By O.E.M.\"", mac(1)),
         facts("ID", "\"To Be Filled By O.E.M.\"", mac(1)), true, false},
        {"facts that name no hardware cannot be told apart",
         std::make_shared<const FactsSeen>(*facts_seen(R"({"identity":{"os_install_id":"ID"}})")),
         std::make_shared<const FactsSeen>(*facts_seen(R"({"identity":{"os_install_id":"ID"}})")),
         true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_hardware(*c.a, *c.b), c.same_hardware) << c.name;
        // A clone is reported for both machines of the pair or for neither.
        EXPECT_EQ(cloned({{"a", c.a}, {"b", c.b}}).size(), c.cloned ? 2u : 0u) << c.name;
    }
}

// A machine's first run under a new name, with the facts of another machine's hardware and
// installation, is that machine renamed; a clone (other hardware) or a new installation is not.
TEST(HistoryFacts, ANewNameOnTheSameHardwareAndInstallationIsARename) {
    auto run = [](const std::string& name, const std::string& install, const std::string& serial) {
        InventoryRecord r;
        r.complete = true;
        r.system.computer_name = name;
        // The serial is the only hardware these facts name, so changing it alone is enough to make
        // another machine.
        r.facts = R"({"identity":{"system":{"serial":")" + serial + R"("},"os_install_id":")" +
                  install + R"("}})";
        return r;
    };
    struct Case {
        const char* name;
        InventoryRecord second;
        // The rename carries the folded names, office-7 and buh-1, although the runs wrote them in
        // capitals.
        std::vector<Change> changes;
        // The run compared with. A rename is joined to run 1 of the old name, while a clone or a
        // new installation starts a history of its own and has none.
        std::optional<std::int64_t> previous;
    } cases[] = {
        {"renamed", run("BUH-1", "ID", "SN1"), {{"renamed", std::nullopt, "office-7", "buh-1"}}, 1},
        {"a clone under another name", run("BUH-1", "ID", "SN2"), {}, std::nullopt},
        {"the same hardware installed anew", run("BUH-1", "ID2", "SN1"), {}, std::nullopt},
        {"the same name again", run("OFFICE-7", "ID", "SN1"), {}, 1},
    };
    for (const auto& c : cases) {
        // A fresh tracker for each case; otherwise the names and installations of earlier cases
        // would be found as well.
        Tracker tracker;
        tracker.next(1, run("OFFICE-7", "ID", "SN1"));
        const auto step = tracker.next(2, c.second);
        EXPECT_EQ(step.changes, c.changes) << c.name;
        EXPECT_EQ(step.previous, c.previous) << c.name;
    }
}

// Low free space: under a tenth of the volume's total where the facts tell it, else under 5 GB.
TEST(HistoryFacts, LowFreeSpaceIsAShareOfTheTotalWhereItIsKnown) {
    InventoryDrive c;
    c.drive = "C";
    c.type = kFixedDrive;
    InventoryRecord run;
    run.complete = true;
    // Answers in bytes for drive C and has no answer for other drives, whereas the free space
    // beside it is counted in KB.
    const VolumeTotal total_1tb = [](const std::string& d) -> std::optional<std::uint64_t> {
        if (d == "C") return 1'000'000'000'000ull;
        return std::nullopt;
    };
    struct Case {
        // In KB of 1024 bytes, and the unit decides the second case: 98,000,000 KB are 100.35
        // billion bytes, just over a tenth of the total, but would fall under it if a KB were
        // taken as 1000 bytes. The first case is far above 5 GB and still low, so a known total
        // replaces the fixed limit.
        std::uint64_t free_kb;
        bool with_total, low;
    } cases[] = {
        {50'000'000, true, true},    // 51 GB of 1 TB: under 10 %
        {98'000'000, true, false},   // 100 GB of 1 TB
        {4'000'000, false, true},    // no total: under 5 GB
        {6'000'000, false, false},
    };
    for (const auto& k : cases) {
        c.free_kb = k.free_kb;
        // The drive is copied into the run, so its free space must be set first.
        run.drives = {c};
        // An empty VolumeTotal stands for a run whose facts tell no totals, and the limit of 5 GB
        // applies: 5,242,880 KB, between the last two cases.
        const auto f = flags(run, nullptr, nullptr, kRules, k.with_total ? total_1tb : VolumeTotal{});
        EXPECT_EQ(!f.empty() && f[0].kind == kLowFree, k.low) << k.free_kb << " " << k.with_total;
    }
}

}  // namespace
}  // namespace kadmar::history
