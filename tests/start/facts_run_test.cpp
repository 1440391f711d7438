// The facts file's line: where its report went, what it hashed, and texts from the machine that
// cannot break the line.
#include <gtest/gtest.h>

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
