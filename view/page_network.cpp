/*
 * Merges the parsed facts of successive runs into one table keyed by numeric address, then writes
 * that table as JSON. NetworkSeen::add gathers two things from a run: the MACs of its own adapters
 * and the hosts its scan named. They meet only in json, which looks each host's MAC up in the
 * gathered set, so the answer is complete only once the last run has been added. Runs must be
 * added in order, since a later call overwrites what an earlier one told.
 */
#include "view/page_network.h"

#include "inventory/json_read.h"

namespace kadmar {
namespace {

std::optional<std::string> text_of(const JsonNode& o, std::string_view key) {
    const JsonNode* n = o.member(key);
    if (!n || n->kind != JsonNode::Kind::String) return std::nullopt;
    return n->text;
}

// Four decimal numbers and nothing else, as the facts write an address.
std::optional<std::uint32_t> address_bits(const std::string& text) {
    std::uint32_t a = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        int v = 0, digits = 0;
        // At most four digits are taken, which keeps v small; "1234" then fails the range check,
        // while "0010" passes as 10.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            v = v * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || v > 255) return std::nullopt;
        a = a << 8 | static_cast<std::uint32_t>(v);
        // A dot is required after the first three parts only; what follows the fourth is refused
        // below.
        if (++parts < 4 && (i >= text.size() || text[i++] != '.')) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return a;
}

}  // namespace

void NetworkSeen::add(const InventoryRecord& run, const std::optional<std::string>& machine) {
    if (!run.facts) return;
    const auto facts = read_json(*run.facts);
    if (!facts) return;
    // Done before the hosts are checked, so a run without a scan still contributes its MACs.
    if (const JsonNode* network = facts->member("network");
        network && network->kind == JsonNode::Kind::Array)
        for (const JsonNode& a : network->items)
            if (auto mac = text_of(a, "mac")) adapters_.insert(std::move(*mac));
    const JsonNode* hosts = facts->member("hosts");
    if (!hosts || hosts->kind != JsonNode::Kind::Array) return;
    for (const JsonNode& h : hosts->items) {
        const auto address = text_of(h, "address");
        const auto bits = address ? address_bits(*address) : std::nullopt;
        if (!bits) continue;
        Host& host = hosts_[*bits];
        // An empty address marks an entry just created, because text that parsed is never empty.
        if (host.address.empty()) {
            host.address = *address;
            host.first_run = run.run;
            host.first_seen = run.stamped_at;
        }
        host.last_run = run.run;
        host.last_seen = run.stamped_at;
        // What a later run told stands; what it could not tell keeps the earlier answer.
        for (auto [key, slot] : {std::pair{"name", &host.name}, std::pair{"netbios", &host.netbios},
                                 std::pair{"workgroup", &host.workgroup},
                                 std::pair{"mac", &host.mac}, std::pair{"maker", &host.maker}})
            if (auto v = text_of(h, key)) *slot = std::move(v);
        if (machine) host.seen_by.insert(*machine);
    }
}

void NetworkSeen::json(JsonWriter& out) const {
    JsonArray list(out, ",\n");
    for (const auto& [bits, h] : hosts_) {
        JsonObject o(list.item());
        o.key("address").string(h.address);
        o.field("name", h.name);
        o.field("netbios", h.netbios);
        o.field("workgroup", h.workgroup);
        o.field("mac", h.mac);
        o.field("maker", h.maker);
        o.key("first_run").number(h.first_run);
        o.key("last_run").number(h.last_run);
        o.field("first_seen", h.first_seen);
        o.field("last_seen", h.last_seen);
        {
            JsonArray by(o.key("seen_by"));
            for (const auto& m : h.seen_by) by.item().string(m);
        }
        // The MACs are compared as exact text; a host without one gets false.
        o.key("inventoried").boolean(h.mac && adapters_.count(*h.mac) > 0);
    }
}

}  // namespace kadmar
