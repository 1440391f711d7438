// The page's network view: the addresses the runs' scans named, merged over runs and machines.
#include "view/page_network.h"

#include <gtest/gtest.h>

namespace kadmar {
namespace {

InventoryRecord run_with(std::size_t n, std::optional<std::string> stamped, std::string facts) {
    InventoryRecord r;
    r.run = n;
    r.stamped_at = std::move(stamped);
    r.facts = std::move(facts);
    return r;
}

TEST(NetworkSeen, EveryAddressOverRunsAndMachines) {
    NetworkSeen seen;
    // The second host has the same mac as this run's own eth0, which is what makes it inventoried
    // in the result. The entry "printer1" is no address and is dropped. The hosts are given out of
    // order to show the sorting.
    seen.add(
        run_with(1, "2027-01-04T09:00:00+03:00",
                 R"({"network":[{"name":"eth0","mac":"00:1b:21:00:00:01"}],"hosts":[)"
                 R"({"address":"10.0.0.4","name":null,"mac":"02:00:00:00:00:04","maker":null},)"
                 R"({"address":"10.0.0.1","name":"gw.lab","netbios":"GW","workgroup":"LAB",)"
                 R"("mac":"00:1b:21:00:00:01","maker":"Intel Corporate"},)"
                 R"({"address":"printer1","name":"not an address"}]})"),
        "OFFICE-7");
    seen.add(run_with(2, std::nullopt, "{}"), "OFFICE-9");  // no scan named anything
    // Built by hand because run_with always sets the facts, and here they must be absent. OFFICE-9
    // named no address in either run, so it appears in no seen_by.
    InventoryRecord bare;
    bare.run = 3;
    seen.add(bare, "OFFICE-9");  // no facts at all
    seen.add(run_with(4, std::nullopt,
                      R"({"hosts":[{"address":"10.0.0.4","name":"printer.lab","mac":)"
                      R"("02:00:00:00:00:04"},{"address":"10.0.0.1","name":null}]})"),
             "OFFICE-8");
    std::string out;
    {
        // The writer's life ends with this block, so the comparison below does not depend on when
        // it hands its text to out.
        JsonWriter w(out);
        seen.json(w);
    }
    // A later run's answer stands, its unknowns keep the earlier one; the addresses ascend.
    EXPECT_EQ(out,
              R"([{"address":"10.0.0.1","name":"gw.lab","netbios":"GW","workgroup":"LAB",)"
              R"("mac":"00:1b:21:00:00:01","maker":"Intel Corporate","first_run":1,"last_run":4,)"
              R"("first_seen":"2027-01-04T09:00:00+03:00","last_seen":null,)"
              R"("seen_by":["OFFICE-7","OFFICE-8"],"inventoried":true},)"
              "\n"
              R"({"address":"10.0.0.4","name":"printer.lab","netbios":null,"workgroup":null,)"
              R"("mac":"02:00:00:00:00:04","maker":null,"first_run":1,"last_run":4,)"
              R"("first_seen":"2027-01-04T09:00:00+03:00","last_seen":null,)"
              R"("seen_by":["OFFICE-7","OFFICE-8"],"inventoried":false}])");
    EXPECT_TRUE(NetworkSeen().empty());
}

}  // namespace
}  // namespace kadmar
