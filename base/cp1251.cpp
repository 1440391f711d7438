#include "base/cp1251.h"

#include <cstdint>
#include <cstring>

namespace kadmar {
namespace {

// 0x80 to 0xBF; 0xC0 to 0xFF are А to я in alphabetical order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr char16_t char_of(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    return kHigh[byte - 0x80];
}

// The UTF-8 of each byte, 1 to 3 bytes, with its size in the fourth: an entry is stored whole
// and the output moves on by its size.
struct Utf8Of {
    char bytes[3];
    unsigned char size;
};
static_assert(sizeof(Utf8Of) == 4);
struct Utf8Table {
    Utf8Of of[256];
    constexpr Utf8Table() : of{} {
        for (int b = 0; b < 256; ++b) {
            const char16_t ch = char_of(static_cast<unsigned char>(b));
            Utf8Of& u = of[b];
            if (ch < 0x80) {
                u.bytes[0] = static_cast<char>(ch);
                u.size = 1;
            } else if (ch < 0x800) {
                u.bytes[0] = static_cast<char>(0xC0 | (ch >> 6));
                u.bytes[1] = static_cast<char>(0x80 | (ch & 0x3F));
                u.size = 2;
            } else {
                u.bytes[0] = static_cast<char>(0xE0 | (ch >> 12));
                u.bytes[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
                u.bytes[2] = static_cast<char>(0x80 | (ch & 0x3F));
                u.size = 3;
            }
        }
    }
};
constexpr Utf8Table kUtf8;

// Whether any of 8 bytes is beyond ASCII.
bool word_beyond_ascii(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ull) != 0;
}

}  // namespace

char16_t cp1251_char(unsigned char byte) {
    return char_of(byte);
}

void append_cp1251_as_utf8(std::string& out, std::string_view bytes) {
    // The exact size first, so the text is written in place with no growing on the way; ASCII
    // is passed over a word at a time, other bytes go through the table without a branch.
    const auto* const in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t size = 0, i = 0;
    for (; i < n; ++i) {
        if (i + 8 <= n && !word_beyond_ascii(bytes.data() + i)) {
            size += 8;
            i += 7;
            continue;
        }
        size += kUtf8.of[in[i]].size;
    }
    const std::size_t at = out.size();
    if (size == n) {
        out.append(bytes);
        return;
    }
    out.resize(at + size + 3);  // room for the last entry stored whole
    char* o = out.data() + at;
    for (i = 0; i < n; ++i) {
        if (i + 8 <= n && !word_beyond_ascii(bytes.data() + i)) {
            std::memcpy(o, in + i, 8);
            o += 8;
            i += 7;
            continue;
        }
        const Utf8Of& u = kUtf8.of[in[i]];
        std::memcpy(o, &u, sizeof u);
        o += u.size;
    }
    out.resize(at + size);
}

std::string cp1251_bytes(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
            continue;
        }
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;  // a pair is one character, one "?"
        char byte = '?';
        if (ch >= 0x0410 && ch <= 0x044F) {
            byte = static_cast<char>(0xC0 + (ch - 0x0410));
        } else {
            for (int k = 0; k < 64; ++k)
                if (kHigh[k] == ch && ch != 0xFFFD) byte = static_cast<char>(0x80 + k);
        }
        out.push_back(byte);
    }
    return out;
}

}  // namespace kadmar
