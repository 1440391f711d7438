/*
 * Turns a machine's successive runs into changes and flags. Tracker::next names the machine,
 * compares the run with the newest one held for it, raises flags from up to two held runs, and
 * then stores the run as the next baseline. Before storing, carry_known fills what the run could
 * not read from the older baseline, so a gap neither shows as a change nor hides a later one. The
 * only state is the tracker's per-machine list; compare and flags work on their arguments alone.
 * Runs must arrive in the order they were written, since the newest held run is taken as the
 * previous one.
 */
#include "inventory/history.h"

#include <algorithm>

#include "base/text.h"
#include "inventory/fields.h"

namespace kadmar::history {
namespace {

// Returns a pointer into `r.drives`, valid only while that vector is left unchanged. Drives
// without a name never match, and the first of several with the same name wins.
const InventoryDrive* find_drive(const InventoryRecord& r, const std::string& key) {
    for (const auto& d : r.drives)
        if (d.drive && *d.drive == key) return &d;
    return nullptr;
}

// Unknown free space is not low. The limit itself is not low either: with the default 5242880 KB,
// 5242879 is flagged and 5242880 is not.
bool low(const InventoryDrive& d, const Rules& rules) {
    return d.type == kFixedDrive && d.free_kb && *d.free_kb < rules.low_free_kb;
}

// The facts that tell two machines apart; what a user changes rarely.
struct Identity {
    // Points into the record to avoid copying the string, so an Identity must not outlive its
    // record. Equality compares the strings, and two unknown processors count as equal.
    const std::optional<std::string>* processor;
    std::optional<std::uint64_t> physical_total_kb;
    std::vector<std::int64_t> serials;
    bool operator==(const Identity& o) const {
        return *processor == *o.processor && physical_total_kb == o.physical_total_kb &&
               serials == o.serials;
    }
};

Identity identity(const InventoryRecord& r) {
    Identity id{&r.system.processor, r.system.physical_total_kb, {}};
    for (const auto& d : r.drives)
        if (d.type == kFixedDrive && d.serial) id.serials.push_back(*d.serial);
    // Sorted so that the same disks listed in another order still compare equal.
    std::sort(id.serials.begin(), id.serials.end());
    return id;
}

std::string shown(const std::optional<std::string>& v) {
    return v ? *v : std::string("unknown");
}

// A run cut short before its drives has no list to compare.
bool drives_unread(const InventoryRecord& r) {
    // Both conditions matter: a complete run with an empty list really has no drives, and its
    // earlier drives are then reported as gone.
    return !r.complete && r.drives.empty();
}

// `run` with what it could not read taken from `known` (the machine's last known values): the
// next run is compared with that.
void carry_known(InventoryRecord& run, const InventoryRecord& known) {
    for (const auto* f : fields::compared())
        std::visit(
            [&](auto* to) {
                using T = std::remove_pointer_t<decltype(to)>;
                // Only a field that can be absent can have a gap to fill; the others keep the
                // run's own value.
                if constexpr (requires { to->has_value(); }) {
                    const auto* from = std::get<T*>(fields::place(*f, known));
                    if (!*to && *from) *to = *from;
                }
            },
            f->place(run));
    if (drives_unread(run)) {
        run.drives = known.drives;
        return;
    }
    // The run's own drive list stands, so a drive that has gone is not brought back; only an
    // unread file system is filled in, from the drive of the same name.
    for (auto& d : run.drives)
        if (d.drive && !d.fs)
            if (const InventoryDrive* was = find_drive(known, *d.drive)) d.fs = was->fs;
}

}  // namespace

// A kind not listed here counts as an event, so a new state kind has to be added to this test.
Lasting lasting_of(std::string_view kind) {
    return kind == kLowFree || kind == kIncomplete || kind == kNotSeen || kind == kUnknownDevice
               ? Lasting::State
               : Lasting::Event;
}

std::string_view lasting_name(Lasting lasting) {
    return lasting == Lasting::State ? "state" : "event";
}

// Each argument matters to one sort only. With 30 event imports, an event is still on the row
// after 29 later imports and off it after 30.
bool on_row(Lasting lasting, bool of_latest_run, std::size_t imports_since, const Rules& rules) {
    return lasting == Lasting::State ? of_latest_run : imports_since < rules.event_imports;
}

// Works on UTF-16 units, where each of these letters is one unit at a fixed distance from its
// small form: U+0410 becomes U+0430 by 0x20, but U+0401 becomes U+0451 by 0x50. U+00D7 is left out
// because it is the multiplication sign, not a letter. Letters outside these ranges stay as they
// are.
std::string fold_case(std::string_view utf8) {
    Text t = from_utf8(utf8);
    for (char16_t& c : t) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 0x20);
        else if (c >= 0x0410 && c <= 0x042F)  // А..Я
            c = static_cast<char16_t>(c + 0x20);
        else if (c >= 0x0400 && c <= 0x040F)  // Ѐ..Џ, Ё among them
            c = static_cast<char16_t>(c + 0x50);
        else if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7)
            c = static_cast<char16_t>(c + 0x20);
    }
    return to_utf8(trim_blanks(t));
}

std::optional<std::string> machine_of(const InventoryRecord& run) {
    for (const auto* name : {&run.system.computer_name, &run.system.computer}) {
        if (!*name || **name == "(Not Known)") continue;
        std::string folded = fold_case(**name);
        // A name that is only blanks folds to nothing, and the second source is then tried.
        if (!folded.empty()) return folded;
    }
    return std::nullopt;
}

std::vector<Change> compare(const InventoryRecord& before, const InventoryRecord& after) {
    std::vector<Change> out;
    // Values are put in words only when they differ: most runs change nothing.
    for (const auto* f : fields::compared()) {
        const fields::Place a = fields::place(*f, before), b = fields::place(*f, after);
        if (std::visit([&](auto* x) { return *x == *std::get<decltype(x)>(b); }, a)) continue;
        auto was = fields::text(a), now = fields::text(b);
        if (!was || !now) continue;  // unread on one side: nothing known changed
        out.push_back({std::string(f->name), std::nullopt, std::move(was), std::move(now)});
    }
    // The field changes found so far are still returned; only the drives are left out, since an
    // unread list would make each drive look added or gone.
    if (drives_unread(after) || drives_unread(before)) return out;
    for (const auto& d : after.drives) {
        if (!d.drive) continue;
        const InventoryDrive* was = find_drive(before, *d.drive);
        if (!was) {
            out.push_back({"drive_added", d.drive, std::nullopt, d.fs});
            continue;
        }
        if (was->fs && d.fs && was->fs != d.fs)
            out.push_back({"drive_fs", d.drive, was->fs, d.fs});
        if (was->name != d.name) out.push_back({"drive_label", d.drive, was->name, d.name});
    }
    for (const auto& d : before.drives)
        if (d.drive && !find_drive(after, *d.drive))
            out.push_back({"drive_gone", d.drive, d.fs, std::nullopt});
    return out;
}

std::vector<Flag> flags(const InventoryRecord& run, const InventoryRecord* previous,
                        const InventoryRecord* before_previous, const Rules& rules) {
    std::vector<Flag> out;
    for (const auto& d : run.drives)
        if (low(d, rules))
            out.push_back({std::string(kLowFree), d.drive, std::to_string(*d.free_kb) + " KB free"});
    if (previous) {
        const auto& x = previous->system;
        const auto& y = run.system;
        // An unknown total on either side is not a decrease.
        auto decreased = [](const std::optional<std::uint64_t>& a,
                            const std::optional<std::uint64_t>& b) { return a && b && *b < *a; };
        if (decreased(x.physical_total_kb, y.physical_total_kb))
            out.push_back({std::string(kMemoryDecreased), std::nullopt,
                           "physical " + std::to_string(*x.physical_total_kb) + " KB -> " +
                               std::to_string(*y.physical_total_kb) + " KB"});
        // Without the drives_unread check, a run cut short would report each of the machine's
        // drives as gone.
        for (const auto& d : previous->drives)
            if (d.drive && !drives_unread(run) && !find_drive(run, *d.drive))
                out.push_back({std::string(kDriveGone), d.drive, shown(d.fs)});
        if (x.os && y.os && x.os != y.os)
            out.push_back({std::string(kOsChanged), std::nullopt, *x.os + " -> " + *y.os});
        if (before_previous) {
            const Identity a = identity(*before_previous), b = identity(*previous),
                           c = identity(run);
            // Facts A, B, A raise the flag on the third run; A, B, B is a lasting hardware change
            // and raises none.
            if (a != b && c == a)
                out.push_back(
                    {std::string(kSharedName), std::nullopt,
                     "facts alternate: " + shown(*b.processor) + " / " + shown(*c.processor)});
        }
    }
    if (!run.complete)
        out.push_back({std::string(kIncomplete), std::nullopt,
                       run.problems.empty() ? std::string("cut short") : run.problems.front()});
    return out;
}

std::optional<std::size_t> unseen_since(std::size_t now, const Rules& rules) {
    // Zero turns the check off, and the second test keeps the unsigned subtraction from wrapping.
    // With 30 allowed, import 31 gives 1: a machine last seen in import 1 has missed imports 2 to
    // 31.
    if (rules.unseen_imports == 0 || now <= rules.unseen_imports) return std::nullopt;
    return now - rules.unseen_imports;
}

bool newly_unseen(std::size_t last_seen, std::size_t now, const Rules& rules) {
    // Equality, not "at most", is what makes the flag come once; an absent result equals no
    // import.
    return unseen_since(now, rules) == last_seen;
}

Flag unseen_flag(const Rules& rules) {
    return {std::string(kNotSeen), std::nullopt,
            "not in the last " + std::to_string(rules.unseen_imports) + " imports of its source"};
}

Tracker::Tracker(Earlier earlier, Rules rules) : earlier_(std::move(earlier)), rules_(rules) {}

// Copies just the members the other overload reads, so a rule that comes to need another member of
// the record needs it copied here too.
Tracker::Step Tracker::next(std::int64_t id, const InventoryRecord& run) {
    InventoryRecord copy;
    copy.system = run.system;
    copy.drives = run.drives;
    copy.complete = run.complete;
    copy.problems = run.problems;
    return next(id, std::move(copy));
}

Tracker::Step Tracker::next(std::int64_t id, InventoryRecord&& run) {
    Step step;
    step.machine = machine_of(run);
    if (!step.machine) {
        // A run without a name has no history: it gets only the flags it can raise by itself, and
        // nothing of it is kept.
        step.flags = flags(run, nullptr, nullptr, rules_);
        return step;
    }
    auto [at, fresh] = last_.try_emplace(*step.machine);
    std::vector<Past>& past = at->second;
    // `fresh` is true only when the machine's entry is first made, so `earlier_` is not asked
    // again even if it gave nothing.
    if (fresh && earlier_) {
        past = earlier_(*step.machine);
        if (past.size() > 2) past.resize(2);
        // As the tracker keeps them: each with what it could not read from the one before.
        if (past.size() == 2) carry_known(past[0].run, past[1].run);
    }
    // These point into `past`, so they must be finished with before the vector is changed below.
    const InventoryRecord* previous = past.empty() ? nullptr : &past[0].run;
    const InventoryRecord* before = past.size() < 2 ? nullptr : &past[1].run;
    if (previous) {
        step.previous = past[0].id;
        step.changes = compare(*previous, run);
    }
    step.flags = flags(run, previous, before, rules_);
    // Kept without what no rule compares, so that many machines stay small; with the values it
    // could not read as they were last known.
    InventoryRecord kept;
    // Moved only after compare and flags have read the run, which is left without its system facts
    // and drives. If the OS reads X, then unknown, then Y, the stored middle run holds X and the
    // third run reports X to Y.
    kept.system = std::move(run.system);
    kept.drives = std::move(run.drives);
    kept.complete = run.complete;
    if (previous) carry_known(kept, *previous);
    if (past.size() == 2) past.pop_back();
    past.insert(past.begin(), Past{id, std::move(kept)});
    if (past.size() > 2) past.pop_back();
    return step;
}

}  // namespace kadmar::history
