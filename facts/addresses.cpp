/*
 * Writes and reads the text form of an adapter's addresses. apply_addresses and masked_addresses
 * read through the same line parser, so a masked text yields the same number of addresses with the
 * same origins as the real one.
 */
#include "facts/addresses.h"

#include <cstdio>
#include <vector>

namespace kadmar::facts {

namespace {

struct Line {
    std::string address, prefix, origin;
};

std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto blank = line.find(' ');
        const std::string_view cidr = line.substr(0, blank);
        const auto slash = cidr.find('/');
        if (cidr.empty() || slash == 0) continue;
        Line l;
        l.address = std::string(cidr.substr(0, slash));
        if (slash != std::string_view::npos) l.prefix = std::string(cidr.substr(slash + 1));
        if (blank != std::string_view::npos) l.origin = std::string(line.substr(blank + 1));
        out.push_back(std::move(l));
    }
    return out;
}

bool is_v6(const std::string& address) { return address.find(':') != std::string::npos; }

}  // namespace

std::string address_line(std::string_view address, unsigned prefix, std::string_view origin) {
    std::string out(address);
    out += '/';
    out += std::to_string(prefix);
    out += ' ';
    out += origin;
    out += '\n';
    return out;
}

void apply_addresses(std::string_view text, Adapter& into) {
    std::vector<std::string> v4, v6;
    bool dhcp = false, by_hand = false, untold = false;
    for (const Line& l : lines_of(text)) {
        const std::string cidr = l.prefix.empty() ? l.address : l.address + "/" + l.prefix;
        if (is_v6(l.address)) {
            v6.push_back(cidr);
            continue;
        }
        v4.push_back(cidr);
        if (l.origin == "dhcp")
            dhcp = true;
        else if (l.origin == "static")
            by_hand = true;
        else
            untold = true;
    }
    // One DHCP address is enough for true, but false needs every IPv4 origin to be static:
    // "static" beside "-" stays unknown. IPv6 origins play no part.
    if (v4.empty())
        into.dhcp.unknown("no IPv4 address");
    else if (dhcp)
        into.dhcp.set(true);
    else if (by_hand && !untold)
        into.dhcp.set(false);
    else
        into.dhcp.unknown("not told");
    // Set even when empty: an adapter without addresses is a known fact.
    into.ipv4.set(std::move(v4));
    into.ipv6.set(std::move(v6));
}

std::string masked_addresses(std::string_view text) {
    std::string out;
    int v4 = 0, v6 = 0;
    for (const Line& l : lines_of(text)) {
        char address[40];
        if (is_v6(l.address))
            std::snprintf(address, sizeof address, "2001:db8::%x", ++v6);
        else
            std::snprintf(address, sizeof address, "192.0.2.%d", ++v4 % 256);
        out += address;
        if (!l.prefix.empty()) out += "/" + l.prefix;
        out += ' ';
        out += l.origin;
        out += '\n';
    }
    return out;
}

}  // namespace kadmar::facts
