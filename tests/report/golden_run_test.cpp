// The whole report of one run on a made-up machine, byte for byte against a golden file. Set
// KADMAR_UPDATE_GOLDEN=1 to write the file anew after a deliberate change of format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/machines.h"

namespace kadmar {
namespace {

TEST(GoldenReport, WholeRunOnAFixedMachine) {
    test::Machine m(test::golden_machine());
    const std::string report = test::utf8(m.run(u"D:\\Отчёты", u'\\', true));
    const std::string golden = std::string(KADMAR_TEST_DATA) + "/report.golden";
    if (std::getenv("KADMAR_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << report;
    EXPECT_EQ(report, test::read_file(golden));
    EXPECT_EQ(m.view.messages, std::vector<Text>{u"Создан файл D:\\Отчёты\\Informations.txt"});
    EXPECT_EQ(m.host.opened, std::vector<Text>{u"C:\\WINDOWS|D:\\Отчёты\\Informations.txt"});
}

}  // namespace
}  // namespace kadmar
