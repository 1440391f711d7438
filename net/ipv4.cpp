#include "net/ipv4.h"

#include <algorithm>

namespace kadmar {

Text dotted(std::span<const std::uint8_t> bytes) {
    Text out;
    for (const auto b : bytes) out += decimal(unsigned{b}) + u".";
    if (!out.empty()) out.pop_back();
    return out;
}

Text dotted(std::uint32_t a) {
    return dotted(from_host_order(a));
}

Ipv4Range network_hosts(std::uint32_t address, int bits) {
    const std::uint32_t mask = bits <= 0 ? 0 : bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    const std::uint32_t network = address & mask;
    const std::int64_t size = std::int64_t{1} << (32 - bits);
    if (bits >= 31) return {network, size};
    return {network + 1, size - 2};
}

TextView invalid_octal_part(TextView text) {
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(u'.', at), text.size());
        const TextView part = text.substr(at, end - at);
        bool digits = part.size() > 1 && part[0] == u'0', eight_or_nine = false;
        for (const char16_t c : part) {
            digits = digits && c >= u'0' && c <= u'9';
            eight_or_nine = eight_or_nine || c == u'8' || c == u'9';
        }
        if (digits && eight_or_nine) return part;
        at = end + 1;
    }
    return {};
}

std::optional<Ipv4> parse_dotted(TextView text) {
    std::uint32_t parts[4] = {};
    int count = 0;
    std::size_t pos = 0;
    while (true) {
        if (count == 4) return std::nullopt;
        unsigned base = 10;
        if (pos + 1 < text.size() && text[pos] == u'0' &&
            (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
            base = 16;
            pos += 2;
        } else if (pos < text.size() && text[pos] == u'0') {
            base = 8;
        }
        const std::size_t start = pos;
        std::uint64_t value = 0;
        for (; pos < text.size(); ++pos) {
            const char16_t c = text[pos];
            unsigned digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (base == 16 && c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (base == 16 && c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                break;
            if (digit >= base) return std::nullopt;  // 8 or 9 in an octal number
            value = value * base + digit;
            if (value > 0xffffffffu) return std::nullopt;
        }
        if (pos == start) return std::nullopt;  // no digit ("", "1..2", a bare "0x")
        parts[count++] = static_cast<std::uint32_t>(value);
        if (pos == text.size()) break;
        if (text[pos] != u'.') return std::nullopt;
        ++pos;
    }
    // Every number but the last is one byte; the last fills the bytes that are left.
    const int last_bits = 8 * (5 - count);
    for (int i = 0; i + 1 < count; ++i)
        if (parts[i] > 0xff) return std::nullopt;
    if (last_bits < 32 && parts[count - 1] >> last_bits) return std::nullopt;
    std::uint32_t whole = parts[count - 1];
    for (int i = 0; i + 1 < count; ++i) whole |= parts[i] << (24 - 8 * i);
    return from_host_order(whole);
}

}  // namespace kadmar
