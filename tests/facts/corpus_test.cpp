// Every machine of the corpus: the facts made from its sources are the ones it expects.
#include "tests/facts/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "facts/assemble.h"
#include "facts/facts_json.h"
#include "facts/sources.h"

namespace kadmar::test {

namespace {

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Corpus : public testing::TestWithParam<std::string> {};

TEST_P(Corpus, FactsAreTheOnesExpected) {
    const auto folder = machines_folder() / GetParam();
    const facts::Sources sources = facts::load_folder(folder);
    ASSERT_FALSE(sources.empty());
    const std::string expected = compact_json(read_text(folder / facts::kExpectedFile));
    // A capture made without --software holds facts without the packages.
    const bool software = expected.find(R"("software":"not asked")") == std::string::npos;
    const std::string got = facts::facts_json(facts::make_facts(sources, {.software = software}));
    ASSERT_FALSE(expected.empty()) << "no facts.json in " << folder.string();
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Machines, Corpus, testing::ValuesIn(corpus_machines()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(Corpus, SoftwareOnlyWhenAsked) {
    const facts::Sources sources = facts::load_folder(machines_folder() / "oem-desktop");
    const facts::MachineFacts f = facts::make_facts(sources, {});
    EXPECT_FALSE(f.software.value);
    EXPECT_EQ(f.software.why, "not asked");
    EXPECT_TRUE(facts::make_facts(sources, {.software = true}).software.value);
}

}  // namespace
}  // namespace kadmar::test
