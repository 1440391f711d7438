/*
 * Reads a run's facts from JSON into a FactsSeen and judges them: what changed between two runs,
 * what deserves a flag, and whether two sets of facts describe the same hardware. An absent member
 * means the run did not tell, while an empty list means it told of none, and comparisons never
 * count an unknown value as a difference. A caller following one machine compares first and then
 * calls carry_known, so that the next run is compared with the last known values. The hardware
 * tests serve cloned, which looks for one installation id on different machines.
 */
#include "inventory/history_facts.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "inventory/history_words.h"
#include "inventory/json_read.h"

namespace kadmar::history {
namespace {

// Numbers come back as the text they were written with, so sizes pass through as strings. Null and
// other kinds of value count as unknown.
std::optional<std::string> text_of(const JsonNode* n) {
    if (!n || (n->kind != JsonNode::Kind::String && n->kind != JsonNode::Kind::Number))
        return std::nullopt;
    return n->text;
}

std::optional<std::string> member_text(const JsonNode* o, std::string_view name) {
    return o ? text_of(o->member(name)) : std::nullopt;
}

// Stops at the first missing name. The result points into the tree under `root` and lives no
// longer than it.
const JsonNode* path(const JsonNode& root, std::initializer_list<std::string_view> names) {
    const JsonNode* n = &root;
    for (const auto name : names) {
        n = n->member(name);
        if (!n) return nullptr;
    }
    return n;
}

// A list the run read: an array (a null list is unknown).
const JsonNode* list(const JsonNode& root, std::string_view name) {
    const JsonNode* n = root.member(name);
    return n && n->kind == JsonNode::Kind::Array ? n : nullptr;
}

// An object names its own placeholder fields in its `placeholders` list; without that list nothing
// is marked.
bool marked(const JsonNode* object, std::string_view name) {
    const JsonNode* p = object ? object->member("placeholders") : nullptr;
    if (!p) return false;
    return std::any_of(p->items.begin(), p->items.end(),
                       [&](const JsonNode& i) { return i.text == name; });
}

void push(std::vector<Change>& out, std::string field, std::optional<std::string> item,
          std::optional<std::string> before, std::optional<std::string> after) {
    out.push_back({std::move(field), std::move(item), std::move(before), std::move(after)});
}

// Both values read and different.
void value_change(std::vector<Change>& out, std::string_view field,
                  const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a && b && *a != *b) push(out, std::string(field), std::nullopt, a, b);
}

// Keys of `after` not in `before` and the other way, with their values.
template <class Map>
void added_and_gone(std::vector<Change>& out, const Map& before, const Map& after,
                    std::string_view added, std::string_view gone) {
    // Only keys are compared, so a different value under a key both maps hold is not reported.
    for (const auto& [k, v] : after)
        if (!before.count(k)) push(out, std::string(added), k, std::nullopt, v);
    for (const auto& [k, v] : before)
        if (!after.count(k)) push(out, std::string(gone), k, v, std::nullopt);
}

}  // namespace

std::optional<FactsSeen> facts_seen(std::string_view facts) {
    const auto root = read_json(facts);
    // Text that is not a JSON object gives no facts at all, as distinct from a FactsSeen whose
    // members are all absent.
    if (!root || root->kind != JsonNode::Kind::Object) return std::nullopt;
    FactsSeen f;
    const JsonNode* system = path(*root, {"identity", "system"});
    f.system_uuid = member_text(system, "uuid");
    // The placeholder value is kept, because facts_flags reports it; same_hardware uses this mark
    // to leave it out.
    f.uuid_placeholder = f.system_uuid && marked(system, "uuid");
    f.bios_version = member_text(path(*root, {"identity", "bios"}), "version");
    // The serial is joined with maker and product so that equal serials from different makers do
    // not match: maker M, product P and serial 7 give "M|P|7". A serial marked as a placeholder is
    // dropped, as it would tie unrelated machines together.
    if (const auto serial = member_text(system, "serial"); serial && !marked(system, "serial"))
        f.system_serial = member_text(system, "manufacturer").value_or("") + "|" +
                          member_text(system, "product").value_or("") + "|" + *serial;
    const JsonNode* board = path(*root, {"identity", "baseboard"});
    if (const auto serial = member_text(board, "serial"); serial && !marked(board, "serial"))
        f.board_serial = serial;
    f.os_install_id = member_text(root->member("identity"), "os_install_id");
    f.os_edition = member_text(root->member("os"), "edition");
    if (const JsonNode* disks = list(*root, "disks")) {
        // Set before the loop so that an empty array is a known empty list; the next run's disks
        // are then reported as added.
        f.disks.emplace();
        for (const auto& d : disks->items)
            f.disks->push_back(
                {member_text(&d, "name"), member_text(&d, "serial"), member_text(&d, "health")});
    }
    if (const JsonNode* volumes = list(*root, "volumes")) {
        f.volume_totals.emplace();
        for (const auto& v : volumes->items) {
            const auto mount = member_text(&v, "mount");
            const auto total = member_text(&v, "total_bytes");
            std::uint64_t bytes = 0;
            // A volume is left out if it has no mount, or if its total does not start with digits
            // or does not fit 64 bits. One odd entry does not make the whole list unknown.
            if (mount && total &&
                std::from_chars(total->data(), total->data() + total->size(), bytes).ec ==
                    std::errc())
                (*f.volume_totals)[*mount] = bytes;
        }
    }
    if (const JsonNode* memory = list(*root, "memory")) {
        f.modules.emplace();
        for (const auto& m : memory->items)
            f.modules->emplace(member_text(&m, "slot").value_or(""),
                               member_text(&m, "size_bytes").value_or(""));
    }
    if (const JsonNode* monitors = list(*root, "monitors")) {
        f.monitors.emplace();
        // Monitors are keyed by serial, so one without a serial cannot be followed and is skipped.
        for (const auto& m : monitors->items)
            if (const auto serial = member_text(&m, "serial"))
                (*f.monitors)[*serial] = member_text(&m, "maker").value_or("") + " " +
                                         member_text(&m, "model").value_or("");
    }
    if (const JsonNode* network = list(*root, "network")) {
        f.adapters.emplace();
        for (const auto& a : network->items) {
            const auto name = member_text(&a, "name");
            const auto mac = member_text(&a, "mac");
            if (name && mac) (*f.adapters)[*name] = *mac;
            // The smallest wired MAC in text order stands for the machine, so the order in which
            // adapters are listed does not matter. An adapter without a name still counts here.
            if (mac && member_text(&a, "kind") == "wired" && (!f.wired_mac || *mac < *f.wired_mac))
                f.wired_mac = mac;
        }
    }
    if (const JsonNode* software = list(*root, "software")) {
        // Several entries may share a name, hence the multimap. It is held by shared pointer so
        // that carry_known can pass a long list on without copying it.
        auto programs = std::make_shared<std::multimap<std::string, std::string>>();
        for (const auto& p : software->items)
            if (const auto name = member_text(&p, "name"))
                programs->emplace(*name, member_text(&p, "version").value_or(""));
        f.software = std::move(programs);
    }
    // Read apart from the list, since a run may give the hash alone.
    f.software_sha256 = member_text(root.operator->(), "software_sha256");
    return f;
}

std::vector<Change> compare_facts(const FactsSeen& a, const FactsSeen& b) {
    std::vector<Change> out;
    // Each block below runs only when both sides read its list, so a list that could not be read
    // does not look like everything removed.
    if (a.disks && b.disks) {
        // By serial; a disk without one is not told apart.
        std::map<std::string, std::optional<std::string>> was, now;  // serial -> name
        for (const auto& d : *a.disks)
            if (d.serial) was[*d.serial] = d.name;
        for (const auto& d : *b.disks)
            if (d.serial) now[*d.serial] = d.name;
        std::set<std::string> replaced_old, replaced_new;
        for (const auto& [serial, name] : now) {
            // Only a serial that is new can be a replacement, and it needs a name to be matched
            // with an old disk.
            if (was.count(serial) || !name) continue;
            // An old disk fits if it has the same name, is gone now and has not been paired yet.
            // With S1 and S2 both named X before, and S3 and S4 named X now, S3 replaces S1 and S4
            // replaces S2.
            for (const auto& [old_serial, old_name] : was)
                if (old_name == name && !now.count(old_serial) && !replaced_old.count(old_serial)) {
                    push(out, "disk_replaced", name, old_serial, serial);
                    replaced_old.insert(old_serial);
                    replaced_new.insert(serial);
                    // One new disk takes the place of one old disk; going on would pair it with
                    // further ones.
                    break;
                }
        }
        // What the pairing left over is a plain addition or removal; the two sets keep a replaced
        // disk from being reported again.
        for (const auto& [serial, name] : now)
            if (!was.count(serial) && !replaced_new.count(serial))
                push(out, "disk_added", serial, std::nullopt, name);
        for (const auto& [serial, name] : was)
            if (!now.count(serial) && !replaced_old.count(serial))
                push(out, "disk_removed", serial, name, std::nullopt);
    }
    // Only mounts present on both sides are compared; a volume that appears or disappears is not
    // reported here.
    if (a.volume_totals && b.volume_totals)
        for (const auto& [mount, total] : *b.volume_totals)
            if (const auto it = a.volume_totals->find(mount);
                it != a.volume_totals->end() && it->second != total)
                push(out, "volume_size", mount, std::to_string(it->second),
                     std::to_string(total));
    if (a.modules && b.modules) {
        // A slot's module compared by its size; a slot emptied or filled is a module gone or come.
        std::multiset<std::pair<std::string, std::string>> was(a.modules->begin(), a.modules->end()),
            now(b.modules->begin(), b.modules->end());
        // The pair of slot and size is the key, so a slot going from 8 to 16 gives an added module
        // of 16 and a removed one of 8.
        for (const auto& m : now)
            if (!was.count(m)) push(out, "memory_module_added", m.first, std::nullopt, m.second);
        for (const auto& m : was)
            if (!now.count(m)) push(out, "memory_module_removed", m.first, m.second, std::nullopt);
    }
    if (a.monitors && b.monitors)
        added_and_gone(out, *a.monitors, *b.monitors, "monitor_connected", "monitor_gone");
    // Matched by name: the same name with another MAC is a change, while an adapter that comes or
    // goes is not reported.
    if (a.adapters && b.adapters)
        for (const auto& [name, mac] : *b.adapters)
            if (const auto it = a.adapters->find(name); it != a.adapters->end() && it->second != mac)
                push(out, "adapter_changed", name, it->second, mac);
    value_change(out, "bios_updated", a.bios_version, b.bios_version);
    value_change(out, "os_edition", a.os_edition, b.os_edition);
    value_change(out, "reinstalled", a.os_install_id, b.os_install_id);
    // Equal hashes mean equal lists, so the walk is skipped. If a hash is absent the lists
    // themselves decide.
    if (a.software && b.software &&
        !(a.software_sha256 && a.software_sha256 == b.software_sha256)) {
        // Names from both sides, each once and in order, so that programs found on only one side
        // are visited too.
        std::set<std::string> names;
        for (const auto& [n, v] : *a.software) names.insert(n);
        for (const auto& [n, v] : *b.software) names.insert(n);
        for (const auto& name : names) {
            auto [wa, wb] = a.software->equal_range(name);
            auto [na, nb] = b.software->equal_range(name);
            std::multiset<std::string> was, now;
            for (auto i = wa; i != wb; ++i) was.insert(i->second);
            for (auto i = na; i != nb; ++i) now.insert(i->second);
            if (was == now) continue;
            // One version before and one after is read as an upgrade without checking the
            // direction, so 2.0 to 1.0 is recorded the same way.
            if (was.size() == 1 && now.size() == 1) {
                push(out, "software_upgraded", name, *was.begin(), *now.begin());
                continue;
            }
            // With several versions there is no telling which replaced which. Going from 1 and 2
            // to 2 and 3 gives 3 installed and 1 removed, and 2 is passed over.
            for (const auto& v : now)
                if (!was.count(v)) push(out, "software_installed", name, std::nullopt, v);
            for (const auto& v : was)
                if (!now.count(v)) push(out, "software_removed", name, v, std::nullopt);
        }
    }
    return out;
}

// Fills only what compare_facts looks at. The identifiers used by same_hardware are not carried,
// so they remain what this run itself told. Call it after comparing, or the gaps will already be
// filled.
void carry_known(FactsSeen& run, const FactsSeen& known) {
    auto keep = [](auto& to, const auto& from) {
        if (!to && from) to = from;
    };
    keep(run.disks, known.disks);
    keep(run.volume_totals, known.volume_totals);
    keep(run.modules, known.modules);
    keep(run.monitors, known.monitors);
    keep(run.adapters, known.adapters);
    keep(run.bios_version, known.bios_version);
    keep(run.os_edition, known.os_edition);
    keep(run.os_install_id, known.os_install_id);
    // A list written only as its hash is the one last written whole with that hash; a list of
    // another hash not at hand is unknown, and the last known one stays what is compared with.
    if (!run.software && known.software) {
        // List and hash must move together. Say the known list has hash H1 and this run gave only
        // H2: were H2 kept beside the old list, a later run with the full H2 list would look equal
        // and its changes would be missed.
        run.software = known.software;
        run.software_sha256 = known.software_sha256;
    }
}

std::vector<Flag> facts_flags(const FactsSeen& run) {
    std::vector<Flag> out;
    // The detail is worded from the flag itself, so the kind, item and value have to be set before
    // flag_words is called.
    auto raise = [&](std::string_view kind, const std::optional<std::string>& item,
                     std::optional<std::string> value) {
        Flag f{std::string(kind), item, {}, std::nullopt, std::move(value)};
        f.detail = to_utf8(flag_words(f));
        out.push_back(std::move(f));
    };
    // A disk whose health was not read raises nothing; any value other than exactly "ok" does.
    if (run.disks)
        for (const auto& d : *run.disks)
            if (d.health && *d.health != "ok") raise(kDiskUnhealthy, d.name, d.health);
    if (run.uuid_placeholder) raise(kPlaceholderUuid, std::nullopt, run.system_uuid);
    return out;
}

// True unless some identifier known on both sides differs, so two sets of facts with nothing in
// common to compare also pass. One differing identifier is enough to fail, even if the others
// agree.
bool same_hardware(const FactsSeen& a, const FactsSeen& b) {
    auto differ = [](const std::optional<std::string>& x, const std::optional<std::string>& y) {
        return x && y && *x != *y;
    };
    const auto uuid = [](const FactsSeen& f) {
        return f.uuid_placeholder ? std::nullopt : f.system_uuid;
    };
    return !differ(uuid(a), uuid(b)) && !differ(a.system_serial, b.system_serial) &&
           !differ(a.board_serial, b.board_serial) && !differ(a.wired_mac, b.wired_mac);
}

// Asks for proof as well as no contradiction: at least one identifier must be known on both sides
// and equal. Equal board serials with different wired MACs still fail, through same_hardware.
bool surely_same_hardware(const FactsSeen& a, const FactsSeen& b) {
    auto equal = [](const std::optional<std::string>& x, const std::optional<std::string>& y) {
        return x && y && *x == *y;
    };
    return same_hardware(a, b) &&
           ((!a.uuid_placeholder && !b.uuid_placeholder && equal(a.system_uuid, b.system_uuid)) ||
            equal(a.system_serial, b.system_serial) || equal(a.board_serial, b.board_serial) ||
            equal(a.wired_mac, b.wired_mac));
}

std::set<std::string> cloned(const std::vector<Install>& installs) {
    // Grouped by installation id, so only installs sharing one are compared; those without facts
    // or an id are left out. The pointers refer to `installs`, which outlives the map.
    std::map<std::string, std::vector<const Install*>> by_id;
    for (const auto& i : installs)
        if (i.facts && i.facts->os_install_id) by_id[*i.facts->os_install_id].push_back(&i);
    std::set<std::string> out;
    // Each ordered pair is tried, so both machines of a clashing pair are added, each on its own
    // turn as `x`. Two installs under one machine name are not a clone, and neither are two names
    // whose known identifiers do not conflict, as when a machine was renamed.
    for (const auto& [id, same] : by_id)
        for (const Install* x : same)
            for (const Install* y : same)
                if (x->machine != y->machine && !same_hardware(*x->facts, *y->facts)) {
                    out.insert(x->machine);
                    break;
                }
    return out;
}

// The id goes in as the flag's value before the wording is made, since flag_words is given the
// flag as it then stands.
Flag cloned_flag(const std::string& install_id) {
    Flag f{std::string(kClonedImage), std::nullopt, {}, std::nullopt, install_id};
    f.detail = to_utf8(flag_words(f));
    return f;
}

}  // namespace kadmar::history
