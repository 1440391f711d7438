/*
 * Parses JSON by recursive descent and writes a tree back as text. One Reader goes over the whole
 * input: value() looks at the next character and hands over to object(), array() or string(), and
 * the first two call value() again for what they hold. They share one position that only moves
 * forward; the first failure ends the read and the half-built tree is dropped. Writing walks the
 * tree the same way through a JsonWriter. Numbers stay text in both directions, so long integers
 * lose no digits.
 */
#include "inventory/json_read.h"

#include <charconv>

#include "inventory/json.h"

namespace kadmar {
namespace {

// Each level of nesting takes stack, so the recursion needs a bound. The outermost value has depth
// 0: a number inside 64 arrays is still read, inside 65 it is not.
constexpr int kDepth = 64;

// Holds a view, not a copy, so the text must outlive the reader. After a failure the position
// stays wherever reading stopped, and the reader is of no further use.
class Reader {
  public:
    explicit Reader(std::string_view s) : s_(s) {}
    // `out` must be a fresh node, since texts, items and members are appended to what it holds.
    bool value(JsonNode& out, int depth) {
        if (depth > kDepth) return false;
        space();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = JsonNode::Kind::String;
            return string(out.text);
        }
        // Only the word's own length is compared: "nullx" matches here and fails afterwards, when
        // the caller finds the x where a comma, a closing bracket or the end must be.
        for (const auto& [word, kind] :
             {std::pair{std::string_view("null"), JsonNode::Kind::Null},
              std::pair{std::string_view("true"), JsonNode::Kind::Bool},
              std::pair{std::string_view("false"), JsonNode::Kind::Bool}})
            if (s_.substr(at_, word.size()) == word) {
                out.kind = kind;
                if (kind == JsonNode::Kind::Bool) out.text = word;
                at_ += word.size();
                return true;
            }
        // Whatever is left must be a number. Its characters are gathered first and judged as a
        // whole below; a stray letter gathers none and is refused.
        const std::size_t from = at_;
        while (at_ < s_.size() &&
               (std::string_view("+-.eE").find(s_[at_]) != std::string_view::npos ||
                (s_[at_] >= '0' && s_[at_] <= '9')))
            ++at_;
        // Written again as read: it must be a number JSON can hold.
        double number;
        // The double is only a check and is thrown away: 1e999 fails as out of range, "1-2"
        // because parsing stops before the last gathered character.
        const auto [end, ec] = std::from_chars(s_.data() + from, s_.data() + at_, number);
        if (at_ == from || ec != std::errc() || end != s_.data() + at_ || s_[from] == '+')
            return false;
        out.kind = JsonNode::Kind::Number;
        // Kept as text, 18446744073709551615 stays exact where a double would round it.
        out.text = s_.substr(from, at_ - from);
        return true;
    }
    bool end() {
        // White space may follow the value; anything else after it fails the whole read.
        space();
        return at_ == s_.size();
    }

  private:
    void space() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }
    bool take(char c) {
        space();
        if (at_ >= s_.size() || s_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool object(JsonNode& out, int depth) {
        out.kind = JsonNode::Kind::Object;
        ++at_;
        // The empty object is settled here because the loop demands a member, and another after
        // each comma: {"a":1,} fails.
        if (take('}')) return true;
        do {
            space();
            std::string name;
            // string() steps over its first character unseen, so the quote must be checked before
            // the call.
            if (at_ >= s_.size() || s_[at_] != '"' || !string(name) || !take(':')) return false;
            JsonNode v;
            if (!value(v, depth + 1)) return false;
            // Repeated names are all kept, in the order read.
            out.members.emplace_back(std::move(name), std::move(v));
        } while (take(','));
        return take('}');
    }
    bool array(JsonNode& out, int depth) {
        out.kind = JsonNode::Kind::Array;
        ++at_;
        if (take(']')) return true;
        do {
            JsonNode v;
            // In [1,] this call meets the closing bracket, finds no number there and fails.
            if (!value(v, depth + 1)) return false;
            out.items.push_back(std::move(v));
        } while (take(','));
        return take(']');
    }
    // The first byte tells the length and holds the top bits, each later one holds six more:
    // U+20AC becomes E2 82 AC.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(unsigned& v) {
        if (at_ + 4 > s_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[at_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool string(std::string& out) {
        ++at_;  // the quote
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
            // and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned cp;
                    if (!hex4(cp)) return false;
                    // Characters beyond U+FFFF come as two escapes: D83D and DE00 give 0x10000 +
                    // (0x3D << 10) + 0x200 = U+1F600.
                    if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        unsigned low;
                        if (!hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xD800 && cp < 0xE000) {
                        // A surrogate by itself has no valid UTF-8 form, so the replacement
                        // character takes its place.
                        cp = 0xFFFD;  // a lone surrogate
                    }
                    utf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

// Recurses once a level. Trees from read_json are bounded by kDepth; one built by hand is as deep
// as it was made.
void write(JsonWriter& w, const JsonNode& n) {
    switch (n.kind) {
        case JsonNode::Kind::Null:
            w.put("null");
            break;
        case JsonNode::Kind::Bool:
        case JsonNode::Kind::Number:
            // Written without quotes or escapes, so a node built by hand must hold a complete
            // literal or number here.
            w.put(std::string_view(n.text));
            break;
        case JsonNode::Kind::String:
            w.string(n.text);
            break;
        case JsonNode::Kind::Array:
            w.put('[');
            for (std::size_t i = 0; i < n.items.size(); ++i) {
                if (i) w.put(',');
                write(w, n.items[i]);
            }
            w.put(']');
            break;
        case JsonNode::Kind::Object:
            w.put('{');
            for (std::size_t i = 0; i < n.members.size(); ++i) {
                if (i) w.put(',');
                // Names were unescaped when read and may hold quotes or control characters, so
                // they are escaped again like any text.
                w.string(n.members[i].first);
                w.put(':');
                write(w, n.members[i].second);
            }
            w.put('}');
            break;
    }
}

}  // namespace

// Searches in order, so the first of repeated names is found. The pointer is into this node's own
// members and is lost when they change or the node goes.
const JsonNode* JsonNode::member(std::string_view name) const {
    for (const auto& [n, v] : members)
        if (n == name) return &v;
    return nullptr;
}

std::optional<JsonNode> read_json(std::string_view text) {
    Reader r(text);
    JsonNode out;
    if (!r.value(out, 0) || !r.end()) return std::nullopt;
    return out;
}

std::string json_text(const JsonNode& node) {
    std::string out;
    {
        // The writer holds text back in its block until it is destroyed, so it must be gone before
        // the string is returned.
        JsonWriter w(out);
        write(w, node);
    }
    return out;
}

}  // namespace kadmar
