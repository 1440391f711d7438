/*
 * Asks for the names of the hosts a scan found and writes them as JSON. system_host_names starts
 * reading the MAC register at once and returns a function that turns the answered addresses into
 * the text of host_names_json; with_hosts splices such a text into a finished JSON object.
 */
#include "start/names_run.h"

#include <random>

#include "inventory/json.h"
#include "net/maker_register.h"

namespace kadmar {

std::string host_names_json(const std::vector<HostNames>& hosts) {
    std::string out;
    {
        // The inner block destroys the writers before "out" is returned, so what they append on
        // closing is in it.
        JsonWriter w(out);
        JsonArray items(w);
        for (const HostNames& h : hosts) {
            JsonObject o(items.item());
            o.key("address").string(to_utf8(dotted(h.address)));
            o.field("name", h.name);
            o.field("netbios", h.netbios);
            o.field("workgroup", h.workgroup);
            o.field("mac", h.mac);
            o.field("maker", h.maker);
        }
    }
    return out;
}

std::string with_hosts(std::string_view object, std::string_view hosts) {
    const auto end = object.rfind('}');
    if (end == std::string_view::npos) return std::string(object);
    std::string out(object.substr(0, end));
    // A comma goes in only after an earlier member: {"a":1} becomes {"a":1,"hosts":...}, {}
    // becomes {"hosts":...}.
    const auto last = out.find_last_not_of(" \t\r\n");
    if (last != std::string::npos && out[last] != '{') out += ',';
    out += "\"hosts\":";
    out += hosts;
    out += object.substr(end);
    return out;
}

std::function<std::string(const std::vector<Text>&)> system_host_names() {
    // Read during the sweep, which takes a time-out at least.
    read_mac_register_ahead();
    return [](const std::vector<Text>& answered) {
        std::vector<Ipv4> addresses;
        for (const Text& a : answered)
            if (const auto ip = parse_dotted(a)) addresses.push_back(*ip);
        HostNameSources sources;
        // Ids no other host on the path can guess.
        sources.first_id = static_cast<std::uint16_t>(std::random_device{}());
        return host_names_json(name_hosts(addresses, sources));
    };
}

}  // namespace kadmar
