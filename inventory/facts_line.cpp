#include "inventory/facts_line.h"

#include <charconv>

#include "inventory/sha256.h"

namespace kadmar {
namespace {

// The line's own members come before any text read from a machine, and a text in a JSON line
// holds no bare quote: the first `"name":` of the line is the member itself.
std::optional<std::string_view> member(std::string_view line, std::string_view name) {
    const std::string key = "\"" + std::string(name) + "\":";
    const auto at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    return line.substr(at + key.size());
}

std::optional<std::uint64_t> number_at(std::string_view s) {
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<FactsLine> parse_facts_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto offset = member(line, "offset");
    const auto length = member(line, "length");
    const auto sha = member(line, "sha256");
    // The facts are the line's last member: what is between it and the line's closing brace.
    const auto facts_at = line.rfind(",\"facts\":");
    const bool whole = line.starts_with("{\"format\":1,") && line.ends_with('}') && offset &&
                       length && number_at(*length) && sha && sha->size() >= 66 &&
                       (*sha)[0] == '"' && facts_at != std::string_view::npos;
    if (!whole) return std::nullopt;
    FactsLine l;
    l.offset = number_at(*offset);
    l.length = *number_at(*length);
    l.sha256 = std::string(sha->substr(1, 64));
    // A text of the line holds no bare quote, so the time ends at the next one.
    if (const auto time = member(line, "time"); time && time->starts_with('"'))
        if (const auto end = time->find('"', 1); end != std::string_view::npos)
            l.time = std::string(time->substr(1, end - 1));
    const std::size_t from = facts_at + 9;
    l.facts = line.substr(from, line.size() - 1 - from);
    return l;
}

std::string sha256_hex(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : sha256(bytes)) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace kadmar
