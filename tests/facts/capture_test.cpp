// A capture of every corpus machine: what tells the machine apart is gone from every byte of the
// folder, and a replay of the folder gives the facts the folder holds.
#include "facts/capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "facts/assemble.h"
#include "facts/facts_json.h"
#include "tests/facts/corpus.h"

namespace kadmar::facts {
namespace {

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The values a capture must not keep: serials, UUIDs, ids and MACs that are no placeholders.
std::vector<std::string> telling_values(const MachineFacts& f) {
    std::vector<std::string> out;
    // A capture of a capture holds its masks again.
    auto mask = [](const std::string& v) {
        return v.starts_with("MASKED") || v.starts_with("02:4d:41:53:") ||
               lowered(v).starts_with("4d4d4d4d-4d4d") || v == "4D4D-4D4D" ||
               v.starts_with("/media/mask") || v.starts_with("192.0.2.") ||
               v.starts_with("2001:db8::");
    };
    auto keep = [&](const TextFact& t) {
        if (t.value && !t.placeholder && t.value->size() >= 4 && !mask(*t.value))
            out.push_back(*t.value);
    };
    const Identity& id = f.identity;
    for (const TextFact* t : {&id.system.serial, &id.system.uuid, &id.baseboard.serial,
                              &id.chassis.serial, &id.os_install_id})
        keep(*t);
    for (const auto& m : f.memory.value.value_or(std::vector<MemoryModule>{})) keep(m.serial);
    for (const auto& d : f.disks.value.value_or(std::vector<Disk>{})) keep(d.serial);
    for (const auto& a : f.network.value.value_or(std::vector<Adapter>{})) {
        keep(a.mac);
        for (const auto* list : {&a.ipv4, &a.ipv6})
            for (const std::string& cidr : list->value.value_or(std::vector<std::string>{})) {
                TextFact address;
                address.set(cidr.substr(0, cidr.find('/')));
                keep(address);
            }
    }
    for (const auto& m : f.monitors.value.value_or(std::vector<Monitor>{})) keep(m.serial);
    // A volume's serial, and a mount point that holds the user's name.
    for (const auto& v : f.volumes.value.value_or(std::vector<Volume>{})) {
        keep(v.serial);
        if (v.mount.value && v.mount.value->starts_with("/media/")) keep(v.mount);
    }
    return out;
}

TEST(Capture, MaskedThenReplayedGivesItsOwnFacts) {
    const FactsWanted wanted{.software = true};
    for (const std::string& name : test::corpus_machines()) {
        const Sources sources = load_folder(test::machines_folder() / name);
        const auto folder = std::filesystem::temp_directory_path() / ("kadmar-capture-" + name);
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(write_capture(sources, folder, false, wanted)) << name;
        const std::string held = read_text(folder / std::string(kExpectedFile));
        EXPECT_EQ(facts_json(make_facts(load_folder(folder), wanted)) + "\n", held) << name;
        // Nothing that told the machine apart is in any file of the folder, in any case.
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file()) all += lowered(read_text(e.path())) + "\n";
        for (const std::string& value : telling_values(make_facts(sources, wanted)))
            EXPECT_EQ(all.find(lowered(value)), std::string::npos) << name << ": " << value;
        // What is not personal stays: the same disks, adapters and monitors, the same models.
        const MachineFacts before = make_facts(sources, wanted),
                           after = make_facts(load_folder(folder), wanted);
        EXPECT_EQ(before.identity.system.product.value, after.identity.system.product.value)
            << name;
        EXPECT_EQ(before.disks.value.value_or(std::vector<Disk>{}).size(),
                  after.disks.value.value_or(std::vector<Disk>{}).size())
            << name;
        EXPECT_EQ(before.monitors.value.value_or(std::vector<Monitor>{}).size(),
                  after.monitors.value.value_or(std::vector<Monitor>{}).size())
            << name;
        std::filesystem::remove_all(folder);
    }
}

TEST(Capture, UnmaskedKeepsTheBytes) {
    const Sources sources = load_folder(test::machines_folder() / "oem-desktop");
    const auto folder = std::filesystem::temp_directory_path() / "kadmar-capture-unmasked";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(write_capture(sources, folder, true, {}));
    const Sources back = load_folder(folder);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(back.all().size(), sources.all().size());
    EXPECT_EQ(*back.bytes(linux_paths::kTable), *sources.bytes(linux_paths::kTable));
}

}  // namespace
}  // namespace kadmar::facts
