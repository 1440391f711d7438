#include "net/ipv4.h"

namespace kadmar {

Text dotted(std::span<const std::uint8_t> bytes) {
    Text out;
    for (const auto b : bytes) out += decimal(unsigned{b}) + u".";
    if (!out.empty()) out.pop_back();
    return out;
}

std::optional<Ipv4> parse_dotted(TextView text) {
    Ipv4 out{};
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != u'.') return std::nullopt;
            ++pos;
        }
        const std::size_t start = pos;
        unsigned value = 0;
        while (pos < text.size() && pos - start < 4 && text[pos] >= u'0' && text[pos] <= u'9')
            value = value * 10 + (text[pos++] - u'0');
        const std::size_t len = pos - start;
        if (len == 0 || len > 3 || value > 255 || (len > 1 && text[start] == u'0'))
            return std::nullopt;
        out[part] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size()) return std::nullopt;
    return out;
}

}  // namespace kadmar
