// The facts file's line: where its report went, what it hashed, and texts from the machine that
// cannot break the line.
#include <gtest/gtest.h>

#include <filesystem>

#include "facts/machine_facts.h"
#include "start/facts_run.h"

namespace kadmar {
namespace {

TEST(FactsLine, NamesItsReportAndEscapesWhatTheMachineSays) {
    FactsLineParts parts;
    parts.facts = R"({"identity":{}})";
    parts.time = "2027-01-04T08:00:00+03:00";
    parts.computer = "PC\"\n\\1";
    parts.user = facts::UserFacts{"Анна \"A\"\t", std::nullopt};
    const std::string line = facts_line(parts, 16, "abc");
    EXPECT_EQ(line,
              R"({"format":1,"report":{"offset":16,"length":3,"sha256":)"
              R"("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},)"
              R"("time":"2027-01-04T08:00:00+03:00","computer":"PC\"\n\\1",)"
              R"("user":{"name":"Анна \"A\"\t","domain":null},"facts":{"identity":{}}})"
              "\n");
    // No --user: no user at all; an offset not told is null.
    parts.user.reset();
    parts.time.reset();
    EXPECT_EQ(facts_line(parts, std::nullopt, ""),
              R"({"format":1,"report":{"offset":null,"length":0,"sha256":)"
              R"("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},)"
              R"("time":null,"computer":"PC\"\n\\1","facts":{"identity":{}}})"
              "\n");
}

}  // namespace
}  // namespace kadmar

namespace kadmar {
namespace {

// The software list goes whole into a facts file once; while it stays the same, the file's
// later lines hold its hash alone. Another file, or a changed list, gets it whole again.
TEST(SoftwareCache, WholeOnceThenItsHash) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kadmar-software-cache-" +
                      std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    const Text cache = (dir / "kadmar" / "software-lists").u16string();
    facts::MachineFacts f;
    facts::Package p;
    p.name.set("bash");
    p.version.set("5.2");
    f.software.set({p});
    auto line = [&](const facts::MachineFacts& facts, const Text& path) {
        SoftwareCache got = facts_against_cache(facts, cache, path);
        if (got.update) got.update();
        return got.facts;
    };
    const std::string first = line(f, u"/share/a/Informations.facts.jsonl");
    EXPECT_NE(first.find(R"("software":[{"name":"bash")"), std::string::npos) << first;
    EXPECT_NE(first.find(R"("software_sha256":")"), std::string::npos) << first;
    const std::string again = line(f, u"/share/a/Informations.facts.jsonl");
    EXPECT_NE(again.find(R"("software":null)"), std::string::npos) << again;
    EXPECT_NE(again.find(R"("software":"the list last written to this file")"), std::string::npos);
    const auto hash_of = [](const std::string& s) {
        return s.substr(s.find(R"("software_sha256":")"), 20 + 64);
    };
    EXPECT_EQ(hash_of(first), hash_of(again));
    EXPECT_NE(line(f, u"/share/b/Informations.facts.jsonl").find(R"("software":[)"),
              std::string::npos);
    f.software.value->front().version.set("5.3");
    EXPECT_NE(line(f, u"/share/a/Informations.facts.jsonl").find(R"("software":[)"),
              std::string::npos);
    // Without a file to name (the record of --format jsonl) or without a cache: the list whole.
    EXPECT_NE(line(f, u"").find(R"("software":[)"), std::string::npos);
    EXPECT_EQ(facts_against_cache(f, u"", u"/x").facts.find("software_sha256"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// A list made from the package databases in a state the cache names for that file is known
// without making it; any other state, file, or a line of the cache without a state is not.
TEST(SoftwareCache, UnchangedDatabasesNameTheListLastWritten) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kadmar-software-stamp-" +
                      std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    const Text cache = (dir / "software-lists").u16string();
    const Text a = u"/share/a/Informations.facts.jsonl", b = u"/share/b/Informations.facts.jsonl";
    facts::MachineFacts f;
    facts::Package p;
    p.name.set("bash");
    f.software.set({p});
    const std::optional<std::string> s1 = "dpkg 1:2:3:4.5:6.7", s2 = "dpkg 1:9:3:4.5:6.7";
    auto write = [&](const Text& path, const std::optional<std::string>& stamp) {
        SoftwareCache got = facts_against_cache(f, cache, path, stamp);
        if (got.update) got.update();
        return got.update != nullptr;
    };
    EXPECT_TRUE(write(b, std::nullopt));  // a line without a state
    EXPECT_TRUE(write(a, s1));
    const auto known = unchanged_software(cache, a, s1);
    ASSERT_TRUE(known);
    EXPECT_NE(facts_against_cache(f, cache, a, s1).facts.find("\"software_sha256\":\"" + *known),
              std::string::npos);
    EXPECT_FALSE(write(a, s1)) << "nothing new for the cache";
    EXPECT_FALSE(unchanged_software(cache, a, s2));
    EXPECT_FALSE(unchanged_software(cache, b, s1));
    EXPECT_FALSE(unchanged_software(cache, a, std::nullopt));
    // The same list from a new state: the file gets the hash alone, the cache the new state.
    EXPECT_TRUE(write(a, s2));
    EXPECT_EQ(unchanged_software(cache, a, s2), known);
    EXPECT_FALSE(unchanged_software(cache, a, s1));
    EXPECT_TRUE(write(b, s1)) << "the other file's line was kept";
    EXPECT_EQ(unchanged_software(cache, a, s2), known);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kadmar
