#include "read/facts_join.h"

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

std::string sha256_hex(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : sha256(bytes)) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

FactsJoin::FactsJoin(std::string_view file) {
    std::size_t number = 0;
    while (!file.empty()) {
        const auto end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        Line l;
        l.number = number;
        const auto offset = member(line, "offset");
        const auto length = member(line, "length");
        const auto sha = member(line, "sha256");
        // The facts are the line's last member: what is between it and the line's closing brace.
        const auto facts_at = line.rfind(",\"facts\":");
        const bool whole = line.starts_with("{\"format\":1,") && line.ends_with('}') && offset &&
                           length && number_at(*length) && sha && sha->size() >= 66 &&
                           (*sha)[0] == '"' && facts_at != std::string_view::npos;
        if (!whole) {
            unreadable_.push_back(number);
            continue;
        }
        l.offset = number_at(*offset);
        l.length = *number_at(*length);
        l.sha256 = std::string(sha->substr(1, 64));
        const std::size_t from = facts_at + 9;
        l.facts = std::string(line.substr(from, line.size() - 1 - from));
        lines_.push_back(std::move(l));
    }
}

std::optional<std::string> FactsJoin::take(std::uint64_t offset, std::string_view run) {
    const std::string sha = sha256_hex(run);
    Line* first_with_hash = nullptr;
    for (Line& l : lines_) {
        if (l.joined || l.sha256 != sha || l.length != run.size()) continue;
        if (l.offset == offset) {
            l.joined = true;
            return l.facts;
        }
        if (!first_with_hash) first_with_hash = &l;
    }
    if (!first_with_hash) return std::nullopt;
    first_with_hash->joined = true;
    return first_with_hash->facts;
}

std::vector<std::size_t> FactsJoin::unjoined() const {
    std::vector<std::size_t> out;
    for (const Line& l : lines_)
        if (!l.joined) out.push_back(l.number);
    return out;
}

}  // namespace kadmar
