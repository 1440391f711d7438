#pragma once
// The page's view of the network: every address a run's scan named (--names, the facts' "hosts"),
// with its names, MAC and maker as the latest run that told them, the runs that first and last
// saw it, the machines that saw it, and whether its MAC is one of an inventoried machine's
// adapters (any run's facts' "network").
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "inventory/json.h"
#include "inventory/reader.h"

namespace kadmar {

class NetworkSeen {
  public:
    // A run in the order read, and the name its machine goes by on the page.
    void add(const InventoryRecord& run, const std::optional<std::string>& machine);
    // The addresses in ascending order, as a JSON array; [] when no run named any.
    void json(JsonWriter& out) const;
    bool empty() const { return hosts_.empty(); }

  private:
    struct Host {
        std::string address;
        std::optional<std::string> name, netbios, workgroup, mac, maker;
        std::size_t first_run = 0, last_run = 0;
        std::optional<std::string> first_seen, last_seen;  // the runs' stamps, where stamped
        std::set<std::string> seen_by;
    };
    std::map<std::uint32_t, Host> hosts_;  // by address, host order
    std::set<std::string> adapters_;       // the MACs of the inventoried machines' adapters
};

}  // namespace kadmar
