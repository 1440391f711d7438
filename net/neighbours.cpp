/*
 * Turns the text of the Linux ARP table into a map from host-order address to MAC. The parser
 * walks the lines, splits each into words and checks them with strict helpers that give nullopt or
 * -1 on malformed input. A line that fails a check is skipped, so one bad entry does not cost the
 * others. Formatting the MAC is separate, as the Windows reader needs it too.
 */
#include "net/neighbours.h"

#include <cstdio>
#include <vector>

namespace kadmar {
namespace {

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// At most eight digits, so the value fits 32 bits; a bare "0x" gives nullopt.
std::optional<unsigned long> hex_number(std::string_view w) {
    if (w.starts_with("0x")) w.remove_prefix(2);
    if (w.empty() || w.size() > 8) return std::nullopt;
    unsigned long v = 0;
    for (const char c : w) {
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned long>(d);
    }
    return v;
}

std::optional<std::uint32_t> strict_dotted(std::string_view w) {
    std::uint32_t a = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        int v = 0, digits = 0;
        // Stopping after four digits keeps v at 9999 or less, so it cannot overflow before the
        // range check.
        while (i < w.size() && w[i] >= '0' && w[i] <= '9' && digits < 4) {
            v = v * 10 + (w[i++] - '0');
            ++digits;
        }
        if (digits == 0 || v > 255) return std::nullopt;
        a = a << 8 | static_cast<std::uint32_t>(v);
        if (++parts < 4 && (i >= w.size() || w[i++] != '.')) return std::nullopt;
    }
    if (i != w.size()) return std::nullopt;
    return a;
}

}  // namespace

std::optional<std::string> mac_text(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 6) return std::nullopt;
    bool zero = true;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Room for a colon, two digits and the terminating NUL.
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? ":%02x" : "%02x", bytes[i]);
        out += hex;
        zero = zero && bytes[i] == 0;
    }
    if (zero) return std::nullopt;
    return out;
}

Neighbours parse_proc_net_arp(std::string_view text) {
    Neighbours out;
    std::size_t start = text.find('\n');  // the heading
    while (start != std::string_view::npos && start < text.size()) {
        ++start;
        std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Leaves start on the newline, which the next round steps over; npos ends the loop.
        start = end;
        // IP address, HW type, Flags, HW address, Mask, Device
        const auto w = words(line);
        if (w.size() < 4) continue;
        const auto address = strict_dotted(w[0]);
        const auto type = hex_number(w[1]);
        const auto flags = hex_number(w[2]);
        // An empty type compares unequal to 1, so an unreadable one is skipped too.
        if (!address || type != 1u || !flags || !(*flags & 0x2)) continue;
        const std::string_view mac = w[3];
        // Six pairs and five colons: the indices below stay within 0 to 16.
        if (mac.size() != 17) continue;
        std::uint8_t bytes[6];
        bool ok = true;
        for (int k = 0; k < 6 && ok; ++k) {
            const int hi = hex_digit(mac[k * 3]), lo = hex_digit(mac[k * 3 + 1]);
            ok = hi >= 0 && lo >= 0 && (k == 5 || mac[k * 3 + 2] == ':');
            bytes[k] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        if (!ok) continue;
        // A later line for the same address replaces the earlier one.
        if (auto m = mac_text(bytes)) out[*address] = std::move(*m);
    }
    return out;
}

}  // namespace kadmar
