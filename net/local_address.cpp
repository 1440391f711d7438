#include "net/local_address.h"

#include <algorithm>

#include "base/bounded.h"

namespace kadmar {
namespace {

// A number as the message texts show it: a blank before a positive one, a minus sign before a
// negative one.
Text signed_number(std::int32_t n) {
    return n < 0 ? u"-" + decimal(-static_cast<std::int64_t>(n)) : u" " + decimal(n);
}

// A name the machine's own files answer at once is asked on the asking thread.
bool asked_in_place(const SocketFacts& facts, const std::string& name) {
    return facts.answered_here && facts.answered_here(name);
}

// The bytes of the local address for the host entry of `name`. An entry whose first address is
// not IPv4 gives that address as it is. A name the resolver does not know, a lookup that did not
// answer in time, or an entry without an address still leaves the default route's address, the
// machine's own.

std::optional<HostAddresses> bounded_lookup(View& view, const SocketFacts& facts,
                                            const std::string& name) {
    if (asked_in_place(facts, name)) return facts.lookup(name);
    // Asked on a worker: it gets its own copy of the reader and the name, as it may outlive us.
    const auto answer = within<std::optional<HostAddresses>>(
        {kLookupBound, NoThread::RunHere, [&view] { view.repaint(); }, start_worker, facts.clock},
        [lookup = facts.lookup, name] { return lookup(name); });
    return answer ? *answer : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> local_address(View& view, const SocketFacts& facts,
                                                       const std::string& name,
                                                       HostLookupOnce* once) {
    const auto entry = once ? once->get(view, facts, name) : bounded_lookup(view, facts, name);
    if (entry && !entry->empty() && !entry->front().empty() && entry->front().size() != 4)
        return entry->front();
    std::vector<Ipv4> found;
    if (entry)
        for (const auto& bytes : *entry) {
            if (bytes.size() != 4) continue;
            Ipv4 a;
            std::copy(bytes.begin(), bytes.end(), a.begin());
            found.push_back(a);
        }
    const auto pick = pick_local_address(found, facts.default_route);
    if (!pick) return std::nullopt;
    return std::vector<std::uint8_t>(pick->begin(), pick->end());
}

}  // namespace

HostLookupOnce::HostLookupOnce(const SocketFacts& facts, std::string name) {
    if (asked_in_place(facts, name)) {
        settled_.emplace(name, facts.lookup(name));
        return;
    }
    // The worker gets its own copy of the reader and the name, as it may outlive us.
    if (auto asked = Pending<std::optional<HostAddresses>>::start(
            [lookup = facts.lookup, name] { return lookup(name); }))
        early_.emplace(std::move(name), std::move(*asked));
}

std::optional<HostAddresses> HostLookupOnce::get(View& view, const SocketFacts& facts,
                                                 const std::string& name) {
    if (settled_ && settled_->first == name) return settled_->second;
    if (early_ && early_->first == name) {
        const auto answer = early_->second.wait_within(
            facts.clock->now() + kLookupBound, [&view] { view.repaint(); }, *facts.clock);
        settled_.emplace(name, answer ? *answer : std::nullopt);
        early_.reset();
    } else {
        settled_.emplace(name, bounded_lookup(view, facts, name));
    }
    return settled_->second;
}

bool FUN_Sockets_Init(View& view, const SocketFacts& facts) {
    const SocketsStartup s = facts.startup();
    if (!s.ok) {
        view.message(u"The 32-bit Windows Socket is not responding.");
        return false;
    }
    constexpr int kMinSockets = 1;
    if (s.max_sockets < kMinSockets) {
        view.message(u"This application requires a minimum of " + decimal(kMinSockets) +
                     u" supported sockets.");
        return false;
    }
    const unsigned major = FUN_Lo_Byte(s.version), minor = FUN_Hi_Byte(s.version);
    if (major < 1 || (major == 1 && minor < 1)) {
        view.message(u"Sockets version " + decimal(major) + u"." + decimal(minor) +
                     u" is not supported by 32-bit Windows Sockets.");
        return false;
    }
    return true;
}

void FUN_Sockets_Cleanup(View& view, const SocketFacts& facts) {
    if (!facts.cleanup()) view.message(u"Socket error occurred in Cleanup.");
}

Text FUN_Local_IP(View& view, const SocketFacts& facts, HostLookupOnce* once) {
    if (!FUN_Sockets_Init(view, facts)) return {};
    const HostName h = facts.host_name();
    if (!h.name) {
        view.message(u"Windows Sockets error " + signed_number(h.error) +
                     u" has occurred. Unable to successfully get Host Name.");
        FUN_Sockets_Cleanup(view, facts);
        return {};
    }
    std::string name = h.name->substr(0, h.name->find('\0'));
    name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size()
                                                                   : name.find_first_not_of(' '));
    const auto bytes = local_address(view, facts, name, once);
    if (!bytes) {
        view.message(u"Windows Sockets are not responding. Unable to successfully get Host Name.");
        FUN_Sockets_Cleanup(view, facts);
        return {};
    }
    Text ip = dotted(*bytes);
    FUN_Sockets_Cleanup(view, facts);
    return ip;
}

std::optional<Ipv4> pick_local_address(std::span<const Ipv4> lookup,
                                       const std::function<std::optional<Ipv4>()>& default_route) {
    const auto it =
        std::find_if(lookup.begin(), lookup.end(), [](const Ipv4& a) { return !is_loopback(a); });
    if (it != lookup.end()) return *it;
    if (const auto route = default_route ? default_route() : std::nullopt) return route;
    if (!lookup.empty()) return lookup.front();
    return std::nullopt;
}

}  // namespace kadmar
