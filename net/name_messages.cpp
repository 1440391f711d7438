#include "net/name_messages.h"

#include <cstddef>

namespace kadmar::name_messages {
namespace {

constexpr std::uint16_t kTypePtr = 12, kTypeNbstat = 0x21, kClassIn = 1;
constexpr std::size_t kHeader = 12;

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xff);
}

std::uint16_t get16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) << 8 |
                                      static_cast<unsigned char>(b[at + 1]));
}

std::string ptr_name(const Ipv4& a) {
    return std::to_string(a[3]) + "." + std::to_string(a[2]) + "." + std::to_string(a[1]) + "." +
           std::to_string(a[0]) + ".in-addr.arpa";
}

std::string header(std::uint16_t id, std::uint16_t flags) {
    std::string out;
    put16(out, id);
    put16(out, flags);
    put16(out, 1);  // one question
    out.append(6, '\0');
    return out;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The name at `at`, its compression pointers followed (a bounded number of them, each pointing
// back); `at` moves past the name as it stands in its place. nullopt for bytes that break off.
std::optional<std::string> read_name(std::string_view b, std::size_t& at) {
    std::string name;
    std::size_t pos = at;
    bool jumped = false;
    for (int step = 0; step < 128; ++step) {
        if (pos >= b.size()) return std::nullopt;
        const auto len = static_cast<unsigned char>(b[pos]);
        if (len == 0) {
            if (!jumped) at = pos + 1;
            return name;
        }
        if ((len & 0xc0) == 0xc0) {
            if (pos + 1 >= b.size()) return std::nullopt;
            const std::size_t target = get16(b, pos) & 0x3fff;
            if (target >= pos) return std::nullopt;  // only backwards: no loop
            if (!jumped) at = pos + 2;
            jumped = true;
            pos = target;
            continue;
        }
        if ((len & 0xc0) != 0 || pos + 1 + len > b.size()) return std::nullopt;
        if (!name.empty()) name += '.';
        for (std::size_t i = 0; i < len; ++i) {
            const char c = b[pos + 1 + i];
            name += c > 0x20 && c < 0x7f && c != '.' ? c : '?';
        }
        if (name.size() > 255) return std::nullopt;
        pos += 1 + len;
    }
    return std::nullopt;
}

}  // namespace

std::string ptr_query(std::uint16_t id, const Ipv4& address) {
    std::string out = header(id, 0x0100);  // recursion desired
    const std::string name = ptr_name(address);
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        out += static_cast<char>(dot - start);
        out.append(name, start, dot - start);
        start = dot + 1;
    }
    out += '\0';
    put16(out, kTypePtr);
    put16(out, kClassIn);
    return out;
}

std::optional<std::uint16_t> message_id(std::string_view bytes) {
    if (bytes.size() < kHeader) return std::nullopt;
    return get16(bytes, 0);
}

std::optional<PtrAnswer> parse_ptr_answer(std::string_view b, std::uint16_t id,
                                          const Ipv4& address) {
    if (b.size() < kHeader || get16(b, 0) != id) return std::nullopt;
    const std::uint16_t flags = get16(b, 2);
    if (!(flags & 0x8000) || get16(b, 4) != 1) return std::nullopt;
    std::size_t at = kHeader;
    const auto question = read_name(b, at);
    if (!question || !same_name(*question, ptr_name(address)) || at + 4 > b.size() ||
        get16(b, at) != kTypePtr || get16(b, at + 2) != kClassIn)
        return std::nullopt;
    at += 4;
    const int rcode = flags & 0x0f;
    if (rcode == 3) return PtrAnswer{PtrAnswer::Kind::NoName, {}};
    if (rcode != 0) return PtrAnswer{PtrAnswer::Kind::Failed, {}};
    const std::uint16_t answers = get16(b, 6);
    for (std::uint16_t i = 0; i < answers; ++i) {
        if (!read_name(b, at) || at + 10 > b.size()) return std::nullopt;
        const std::uint16_t type = get16(b, at), klass = get16(b, at + 2);
        const std::size_t length = get16(b, at + 8);
        at += 10;
        if (at + length > b.size()) return std::nullopt;
        if (type == kTypePtr && klass == kClassIn) {
            std::size_t data = at;
            auto name = read_name(b, data);
            if (!name || data > at + length) return std::nullopt;
            if (!name->empty()) return PtrAnswer{PtrAnswer::Kind::Name, std::move(*name)};
        }
        at += length;
    }
    // Truncated with no record in what came: the name may be in the part left out.
    if (flags & 0x0200) return PtrAnswer{PtrAnswer::Kind::Failed, {}};
    return PtrAnswer{PtrAnswer::Kind::NoName, {}};
}

std::vector<Ipv4> name_servers(std::string_view conf) {
    std::vector<Ipv4> out;
    std::size_t start = 0;
    while (start < conf.size() && out.size() < 3) {
        std::size_t end = conf.find('\n', start);
        if (end == std::string_view::npos) end = conf.size();
        std::string_view line = conf.substr(start, end - start);
        start = end + 1;
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        std::size_t i = 0;
        while (i < line.size() && blank(line[i])) ++i;
        constexpr std::string_view kWord = "nameserver";
        if (line.substr(i, kWord.size()) != kWord) continue;
        i += kWord.size();
        if (i >= line.size() || !blank(line[i])) continue;
        while (i < line.size() && blank(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !blank(line[j]) && line[j] != '#' && line[j] != ';') ++j;
        // Only the strict dotted form: four decimal numbers.
        const std::string_view word = line.substr(i, j - i);
        Ipv4 a{};
        int part = 0;
        std::size_t k = 0;
        bool ok = !word.empty();
        while (ok && part < 4) {
            int value = 0, digits = 0;
            while (k < word.size() && word[k] >= '0' && word[k] <= '9' && digits < 4) {
                value = value * 10 + (word[k++] - '0');
                ++digits;
            }
            ok = digits > 0 && value <= 255;
            a[part++] = static_cast<std::uint8_t>(value);
            if (part < 4) ok = ok && k < word.size() && word[k++] == '.';
        }
        if (ok && k == word.size()) out.push_back(a);
    }
    return out;
}

std::string node_status_request(std::uint16_t id) {
    std::string out = header(id, 0x0000);
    out += static_cast<char>(32);
    // "*" padded with NULs to 16 bytes, each byte as two letters from 'A'.
    for (int i = 0; i < 16; ++i) {
        const unsigned char c = i == 0 ? '*' : 0;
        out += static_cast<char>('A' + (c >> 4));
        out += static_cast<char>('A' + (c & 0x0f));
    }
    out += '\0';
    put16(out, kTypeNbstat);
    put16(out, kClassIn);
    return out;
}

std::optional<NodeStatus> parse_node_status(std::string_view b, std::uint16_t id) {
    if (b.size() < kHeader || get16(b, 0) != id || !(get16(b, 2) & 0x8000) || get16(b, 6) < 1)
        return std::nullopt;
    std::size_t at = kHeader;
    if (!read_name(b, at) || at + 10 > b.size()) return std::nullopt;
    if (get16(b, at) != kTypeNbstat || get16(b, at + 2) != kClassIn) return std::nullopt;
    const std::size_t length = get16(b, at + 8);
    at += 10;
    if (at + length > b.size() || length < 1) return std::nullopt;
    const std::size_t count = static_cast<unsigned char>(b[at]);
    if (1 + count * 18 > length) return std::nullopt;
    NodeStatus out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view entry = b.substr(at + 1 + i * 18, 18);
        const auto suffix = static_cast<unsigned char>(entry[15]);
        const bool group = (static_cast<unsigned char>(entry[16]) & 0x80) != 0;
        if (suffix != 0x00) continue;
        std::string name;
        for (std::size_t k = 0; k < 15; ++k) {
            const char c = entry[k];
            name += c >= 0x20 && c < 0x7f ? c : '?';
        }
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name.empty()) continue;
        auto& slot = group ? out.workgroup : out.name;
        if (!slot) slot = std::move(name);
    }
    return out;
}

}  // namespace kadmar::name_messages
