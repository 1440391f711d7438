// Machine histories: which machine a run is, what changed between its runs, what is flagged.
#include "inventory/history.h"

#include <gtest/gtest.h>

namespace kadmar::history {

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by the namespace of its
// argument. A value not known is printed as null, so it can be told from an empty one, as in
// physical_total_kb[] 4194304 -> 2097152.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.field << "[" << c.drive.value_or("") << "] " << c.before.value_or("null") << " -> "
        << c.after.value_or("null");
}
void PrintTo(const Flag& f, std::ostream* os) {
    *os << f.kind << "[" << f.drive.value_or("") << "] " << f.detail;
}

namespace {

// A null fs leaves the file system unset, which means not read. The label is assigned without such
// a check, so it must not be null; an empty string stands for no label.
InventoryDrive drive(const char* letter, std::int64_t type, const char* fs,
                     std::optional<std::uint64_t> free_kb, const char* label,
                     std::optional<std::int64_t> serial) {
    InventoryDrive d;
    d.drive = letter;
    d.type = type;
    if (fs) d.fs = fs;
    d.free_kb = free_kb;
    d.name = label;
    d.serial = serial;
    return d;
}

// More than nine times the limit of 5,242,880 KB, so the baseline machine raises no low_free flag
// by itself.
constexpr std::uint64_t kPlenty = 50'000'000;  // KB free

// One machine's ordinary run.
InventoryRecord office7() {
    InventoryRecord r;
    // Must be true in the baseline, or every case built on it would also be flagged incomplete.
    r.complete = true;
    r.system.computer = "OFFICE-7";
    r.system.computer_name = "OFFICE-7";
    r.system.os = "Windows NT 6.1 (Build 7601)";
    r.system.processor = "Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz";
    // 4 GB in KB. The cases that halve or double it count on this figure.
    r.system.physical_total_kb = 4'194'304;
    r.system.physical_available_kb = 2'000'000;
    r.system.virtual_total_kb = 2'097'024;
    r.system.screen = InventoryScreen{1920, 1080};
    r.system.local_ip = "192.168.1.33";
    // The cases reach the drives by position: 1 is C, the only fixed one, and 2 is D. A new drive
    // belongs at the end, or those cases would edit the wrong one.
    r.drives = {drive("A", 1, nullptr, std::nullopt, "", std::nullopt),
                drive("C", kFixedDrive, "NTFS", kPlenty, "SYSTEM", 1234),
                drive("D", 4, nullptr, std::nullopt, "", std::nullopt)};
    return r;
}

// Another machine that was given the same name.
InventoryRecord impostor() {
    // Differs from office7 in processor, memory and the serial of drive C. The tracker test counts
    // two changes between them, so the other serial brings no change of its own.
    InventoryRecord r = office7();
    r.system.processor = "AMD Ryzen 5 3600 6-Core Processor";
    r.system.physical_total_kb = 16'777'216;
    r.drives[1].serial = 999;
    return r;
}

TEST(History, MachineIsTheFoldedComputerNameElseTheEnvironmentsLine) {
    struct Case {
        const char* name;
        // Both names are optional, and an absent name, a blank one and the text "(Not Known)" all
        // lead on to the environment's line. The name is also trimmed, and folding must go beyond
        // ASCII for the Cyrillic case.
        std::optional<std::string> computer_name, computer;
        std::optional<std::string> machine;
    } cases[] = {
        {"the platform's name wins", "Office-7", "other", "office-7"},
        {"Cyrillic letters fold too", " БУХ-ЁЖ ", std::nullopt, "бух-ёж"},
        {"unknown name: the environment's", "(Not Known)", "SKLAD", "sklad"},
        {"no name line: the environment's", std::nullopt, "Sklad-2", "sklad-2"},
        {"blank name: the environment's", "  ", "X", "x"},
        {"neither: no machine", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        InventoryRecord r;
        r.system.computer_name = c.computer_name;
        r.system.computer = c.computer;
        // Compares optionals, so the last case asks for no machine at all and not for one with an
        // empty name.
        EXPECT_EQ(machine_of(r), c.machine) << c.name;
    }
}

// Consecutive runs of one machine: each case edits the later run (and perhaps the earlier)
// and gives exactly the changes and flags expected.
TEST(History, ConsecutiveRunsGiveTheirChangesAndFlags) {
    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas capture nothing. Editing the
        // earlier run is how a case shows something that appears, such as a drive added back.
        void (*edit_before)(InventoryRecord&);
        void (*edit_after)(InventoryRecord&);
        // The order is that of compare, not of the edits: the case that edits the screen before
        // the processor still expects the processor first.
        std::vector<Change> changes;
        std::vector<Flag> flags;
    } cases[] = {
        {"nothing but the available figures moved",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) {
             // The available figures move from run to run, so even a fall to 1 KB must not be
             // reported.
             r.system.physical_available_kb = 1;
             r.drives[1].free_kb = kPlenty - 5;
         },
         {},
         {}},
        {"memory lowered",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) { r.system.physical_total_kb = 2'097'152; },
         {{"physical_total_kb", std::nullopt, "4194304", "2097152"}},
         {{"memory_decreased", std::nullopt, "physical 4194304 KB -> 2097152 KB"}}},
        {"memory added is a change, not a flag",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) { r.system.physical_total_kb = 8'388'608; },
         {{"physical_total_kb", std::nullopt, "4194304", "8388608"}},
         {}},
        {"a drive removed",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) { r.drives.erase(r.drives.begin() + 2); },
         {{"drive_gone", "D", std::nullopt, std::nullopt}},
         {{"drive_gone", "D", "unknown"}}},
        {"a drive added back",
         [](InventoryRecord& r) { r.drives.erase(r.drives.begin() + 2); },
         [](InventoryRecord&) {},
         {{"drive_added", "D", std::nullopt, std::nullopt}},
         {}},
        {"a drive formatted anew and relabelled",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) {
             r.drives[1].fs = "ReFS";
             r.drives[1].name = "DATA";
         },
         {{"drive_fs", "C", "NTFS", "ReFS"}, {"drive_label", "C", "SYSTEM", "DATA"}},
         {}},
        {"OS upgraded",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) { r.system.os = "Windows NT 10.0 (Build 19045)"; },
         {{"os", std::nullopt, "Windows NT 6.1 (Build 7601)", "Windows NT 10.0 (Build 19045)"}},
         {{"os_changed", std::nullopt,
           "Windows NT 6.1 (Build 7601) -> Windows NT 10.0 (Build 19045)"}}},
        {"an OS line not read is no change",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) { r.system.os.reset(); },
         {},
         {}},
        {"nor is one read again after a run without it",
         [](InventoryRecord& r) { r.system.os.reset(); },
         [](InventoryRecord&) {},
         {},
         {}},
        {"screen, processor, address",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) {
             r.system.screen = InventoryScreen{1280, 1024};
             r.system.processor = "Intel(R) Core(TM) i7";
             r.system.local_ip = "10.0.0.5";
             // Reset beside three real changes: a value that was not read stays silent without
             // hiding the others.
             r.system.virtual_total_kb.reset();
         },
         {{"processor", std::nullopt, "Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz",
           "Intel(R) Core(TM) i7"},
          {"screen", std::nullopt, "1920x1080", "1280x1024"},
          {"local_ip", std::nullopt, "192.168.1.33", "10.0.0.5"}},
         {}},
        {"a fixed drive falls under 5 GB",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) { r.drives[1].free_kb = 5ull * 1024 * 1024 - 1; },
         {},
         {{"low_free", "C", "5242879 KB free"}}},
        {"exactly 5 GB free is not low",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) { r.drives[1].free_kb = 5ull * 1024 * 1024; },
         {},
         {}},
        {"a drive that stays low is flagged by every run that shows it",
         [](InventoryRecord& r) { r.drives[1].free_kb = 100; },
         [](InventoryRecord& r) { r.drives[1].free_kb = 50; },
         {},
         {{"low_free", "C", "50 KB free"}}},
        {"a file system not read is no change; the drive is still there",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) { r.drives[1].fs.reset(); },
         {},
         {}},
        {"a full CD or network drive is not low",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) {
             // Neither drive is fixed, so 0 KB and 10 KB free raise no flag. The added drive Z has
             // its file system as the value after; D, in the case further up, had none read and so
             // shows null.
             r.drives[2].free_kb = 0;
             r.drives.push_back(drive("Z", 3, "NTFS", 10, "\\\\srv\\share", std::nullopt));
         },
         {{"drive_added", "Z", std::nullopt, "NTFS"}},
         {}},
        {"a run cut short",
         [](InventoryRecord&) {},
         [](InventoryRecord& r) {
             // The flag's detail is the text of the problem noted for the run.
             r.complete = false;
             r.problems = {"line 9: a new run begins before this run's closing rule"};
         },
         {},
         {{"incomplete", std::nullopt, "line 9: a new run begins before this run's closing rule"}}},
    };
    for (const auto& c : cases) {
        // New copies for each case, so no edit reaches the next one.
        InventoryRecord before = office7(), after = office7();
        c.edit_before(before);
        c.edit_after(after);
        EXPECT_EQ(compare(before, after), c.changes) << c.name;
        // Flags are drawn from the later run, with the earlier one as the measure. For low free
        // space the limit itself is not low: 5,242,879 KB is flagged and 5,242,880 KB is not.
        EXPECT_EQ(flags(after, &before, nullptr), c.flags) << c.name;
    }
}

TEST(History, FirstRunOfAMachineIsFlaggedOnlyForItself) {
    InventoryRecord r = office7();
    // With no earlier run there is nothing that could have decreased, gone or changed.
    EXPECT_EQ(flags(r, nullptr, nullptr), std::vector<Flag>{});
    r.drives[1].free_kb = 10;
    // No problem is noted here, so the detail falls back to "cut short". The flag for the drive is
    // expected before it.
    r.complete = false;
    EXPECT_EQ(flags(r, nullptr, nullptr),
              (std::vector<Flag>{{"low_free", "C", "10 KB free"},
                                 {"incomplete", std::nullopt, "cut short"}}));
}

// A sequence through the tracker: it keeps each machine's last runs apart and finds two
// machines behind one name only when their facts alternate.
TEST(History, TrackerFollowsEachMachineAndSeesNamesSharedByTwo) {
    std::vector<std::pair<std::int64_t, InventoryRecord>> runs;
    InventoryRecord other = office7();
    // Only the platform's name is changed. The environment's line still says OFFICE-7, so the run
    // would fall into the wrong history if that line were used.
    other.system.computer_name = "SKLAD";
    runs.emplace_back(1, office7());
    runs.emplace_back(2, other);
    runs.emplace_back(3, impostor());
    runs.emplace_back(4, office7());
    runs.emplace_back(5, impostor());
    // Same processor as run 5 with memory raised from 16 GB to 32 GB: one change, and no return to
    // the facts of office7.
    InventoryRecord upgraded = impostor();
    upgraded.system.physical_total_kb = 33'554'432;
    runs.emplace_back(6, upgraded);

    // Run 3 is compared with run 1, since run 2 is another machine's. Run 4 is the first that can
    // show a shared name: it matches run 1 again after run 3 differed. It also falls from 16 GB to
    // 4 GB, hence memory_decreased; run 5 goes back up and is flagged for the name alone.
    struct Expected {
        std::optional<std::int64_t> previous;
        std::size_t changes;
        std::vector<std::string> flags;
    } expected[] = {
        {std::nullopt, 0, {}},
        {std::nullopt, 0, {}},  // another machine: nothing to compare with
        {1, 2, {}},             // a new processor and more memory: could be an upgrade
        {3, 2, {"memory_decreased", "shared_name"}},
        {4, 2, {"shared_name"}},
        {5, 1, {}},  // the same machine again, upgraded: no alternation
    };
    Tracker tracker;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Tracker::Step step = tracker.next(runs[i].first, runs[i].second);
        // Index 1 is run 2, the only one named SKLAD.
        EXPECT_EQ(step.machine, i == 1 ? "sklad" : "office-7") << "run " << i + 1;
        EXPECT_EQ(step.previous, expected[i].previous) << "run " << i + 1;
        EXPECT_EQ(step.changes.size(), expected[i].changes) << "run " << i + 1;
        std::vector<std::string> kinds;
        for (const auto& f : step.flags) kinds.push_back(f.kind);
        EXPECT_EQ(kinds, expected[i].flags) << "run " << i + 1;
    }
}

TEST(History, TrackerAsksForEarlierRunsOncePerMachine) {
    int asked = 0;
    // Stands in for the stored history: the tracker asks by the folded machine name and gets back
    // past runs with their ids.
    Tracker tracker([&](const std::string& machine) {
        ++asked;
        EXPECT_EQ(machine, "office-7");
        InventoryRecord older = office7();
        older.system.os = "Windows NT 5.1 (Build 2600)";
        return std::vector<Tracker::Past>{{41, older}};
    });
    // The first run of a machine sets off the question, and the answer serves as its past: run 41
    // had another OS, so this run is flagged os_changed.
    const auto first = tracker.next(42, office7());
    EXPECT_EQ(first.previous, 41);
    // Ends the test if the count is wrong, because the next line reads the first flag.
    ASSERT_EQ(first.flags.size(), 1u);
    EXPECT_EQ(first.flags[0].kind, kOsChanged);
    // Compared with run 42, which the tracker now holds itself, so the callback is not called
    // again.
    const auto second = tracker.next(43, office7());
    EXPECT_EQ(second.previous, 42);
    EXPECT_TRUE(second.changes.empty());
    EXPECT_EQ(asked, 1);
}

// Through the tracker, a run that could not read a value is compared with none, and the next
// run with the last value that was read: a change across the gap is still found once.
TEST(History, OnlyKnownValuesAreComparedAcrossARunThatCouldNotReadThem) {
    // The computer name is left in place. Without it the run would belong to no machine and would
    // not test the gap.
    InventoryRecord cut = office7();
    cut.complete = false;
    cut.problems = {"line 9: a new run begins before this run's closing rule"};
    cut.system.os.reset();
    cut.system.processor.reset();
    cut.system.physical_total_kb.reset();
    cut.system.screen.reset();
    cut.system.local_ip.reset();
    // An empty list in an incomplete run must not read as every drive gone, nor the next whole run
    // as every drive added.
    cut.drives.clear();  // cut before its drives
    InventoryRecord less = office7();
    less.system.physical_total_kb = 2'097'152;
    // Takes off D, the last drive. This run is complete, so the absence counts and drive_gone is
    // expected.
    less.drives.pop_back();
    struct Step {
        const char* name;
        InventoryRecord run;
        std::vector<Change> changes;
        std::vector<std::string> flags;
    } steps[] = {
        {"first", office7(), {}, {}},
        {"cut short: nothing read is nothing changed", cut, {}, {"incomplete"}},
        {"whole again, as before the gap", office7(), {}, {}},
        {"cut short again", cut, {}, {"incomplete"}},
        {"whole, with less memory and a drive gone: compared with the last known",
         less,
         {{"physical_total_kb", std::nullopt, "4194304", "2097152"},
          {"drive_gone", "D", std::nullopt, std::nullopt}},
         {"memory_decreased", "drive_gone"}},
    };
    // Shared by all the steps: the last one follows a cut run and can find its changes only from
    // the values kept since the third.
    Tracker tracker;
    std::int64_t id = 0;
    for (const auto& s : steps) {
        const auto step = tracker.next(++id, s.run);
        EXPECT_EQ(step.changes, s.changes) << s.name;
        std::vector<std::string> kinds;
        for (const auto& f : step.flags) kinds.push_back(f.kind);
        EXPECT_EQ(kinds, s.flags) << s.name;
    }
}

// Each kind is a state (on the row while the latest run shows it) or an event (on the row for
// the imports of its source after it, up to the threshold).
TEST(History, FlagsAreStatesOrEventsAndLeaveTheRowByTheirRule) {
    for (const auto kind : {kLowFree, kIncomplete, kNotSeen})
        EXPECT_EQ(lasting_of(kind), Lasting::State) << kind;
    for (const auto kind : {kMemoryDecreased, kDriveGone, kOsChanged, kSharedName})
        EXPECT_EQ(lasting_of(kind), Lasting::Event) << kind;
    // Only the number of imports is set; the other rules keep their defaults.
    const Rules rules{.event_imports = 3};
    struct Case {
        Lasting lasting;
        // Decides for a state and is ignored for an event, while the count below decides for an
        // event and is ignored for a state. With a threshold of 3 an event is shown at 0 and 2
        // imports since, and no longer at 3.
        bool of_latest;
        std::size_t since;
        bool shown;
    } cases[] = {
        {Lasting::State, true, 100, true},   // still shown by the latest run
        {Lasting::State, false, 0, false},   // a later run no longer shows it
        {Lasting::Event, false, 0, true},    // raised by the newest import
        {Lasting::Event, false, 2, true},
        {Lasting::Event, false, 3, false},   // three imports of its source since
        {Lasting::Event, true, 3, false},    // even where the latest run raised it
    };
    for (const auto& c : cases)
        EXPECT_EQ(on_row(c.lasting, c.of_latest, c.since, rules), c.shown)
            << lasting_name(c.lasting) << " " << c.of_latest << " " << c.since;
}

TEST(History, UnseenIsFlaggedOnceWhenTheImportsMissedReachTheThreshold) {
    // Given by position: the limit for free space, 5 GB in KB, then the number of imports missed.
    const Rules rules{5ull * 1024 * 1024, 3};
    struct Case {
        // The import that last had the machine and the current one. From 1 to 4 makes 3 missed,
        // which reaches the threshold; at 5 the threshold is already passed, so the flag is not
        // raised a second time.
        std::size_t last, now;
        bool flagged;
    } cases[] = {{1, 1, false}, {1, 3, false}, {1, 4, true}, {1, 5, false}, {7, 10, true}};
    for (const auto& c : cases)
        EXPECT_EQ(newly_unseen(c.last, c.now, rules), c.flagged) << c.last << " " << c.now;
    // Here no import was missed and the threshold is 0. A bare test for equality would say yes, so
    // a threshold of zero has to be ruled out separately.
    EXPECT_FALSE(newly_unseen(1, 1, Rules{0, 0}));
}

}  // namespace
}  // namespace kadmar::history
