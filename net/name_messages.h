#pragma once
// The bytes of the two name services a scan asks about the hosts that answered: a reverse-DNS
// (PTR) query and its answer, a NetBIOS node-status request and its answer, and the name servers
// of a resolv.conf. Portable: they take and give bytes only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/ipv4.h"

namespace kadmar::name_messages {

// A recursive query for the PTR record of `address` under in-addr.arpa.
std::string ptr_query(std::uint16_t id, const Ipv4& address);

// The id of a DNS or NetBIOS message: its first two bytes; nullopt when it is shorter than a
// header.
std::optional<std::uint16_t> message_id(std::string_view bytes);

struct PtrAnswer {
    enum class Kind {
        Name,    // the first PTR record's name
        NoName,  // the server says there is none (no such name, or no PTR record)
        Failed,  // the server could not tell (a failure, a refusal, a truncated answer)
    } kind = Kind::NoName;
    std::string name;  // without the root's dot; bytes outside printable ASCII as "?"
};
// The answer to ptr_query(id, address); nullopt when the bytes are not one (another id, no
// response bit, another question, or bytes that break off or point outside the message).
std::optional<PtrAnswer> parse_ptr_answer(std::string_view bytes, std::uint16_t id,
                                          const Ipv4& address);

// The name servers a resolv.conf names, IPv4 only, at most three, in their order.
std::vector<Ipv4> name_servers(std::string_view resolv_conf);

// A NetBIOS node-status request (NBSTAT for the name "*").
std::string node_status_request(std::uint16_t id);

struct NodeStatus {
    std::optional<std::string> name;       // the first unique name of suffix 00: the machine's
    std::optional<std::string> workgroup;  // the first group name of suffix 00
};
// The answer to node_status_request(id); nullopt when the bytes are none.
std::optional<NodeStatus> parse_node_status(std::string_view bytes, std::uint16_t id);

}  // namespace kadmar::name_messages
