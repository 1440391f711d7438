/*
 * Writes the quoted form of the texts that the inline fast path passes on: those with a character
 * to escape, and those too long for one block. The prefix known to need no escape is copied whole,
 * the rest byte by byte.
 */
#include "inventory/json.h"

namespace kadmar {

void JsonWriter::escaped(std::string_view s, std::size_t clean) {
    put('"');
    put(s.substr(0, clean));
    for (std::size_t i = clean; i < s.size(); ++i) {
        const char c = s[i];
        if (!needs_escape(c)) {
            put(c);
            continue;
        }
        put('\\');
        switch (c) {
            case '"':
            case '\\':
                put(c);
                break;
            case '\t':
                put('t');
                break;
            case '\n':
                put('n');
                break;
            case '\r':
                put('r');
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const auto u = static_cast<unsigned char>(c);
                put("u00");
                put(hex[u >> 4]);
                put(hex[u & 15]);
            }
        }
    }
    put('"');
}

void append_json_string(std::string& out, std::string_view text) {
    // The temporary writer ends with this statement, which moves its block into `out`.
    JsonWriter(out).string(text);
}

}  // namespace kadmar
