#include "base/cp1251.h"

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

}  // namespace

char16_t cp1251_char(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    return kHigh[byte - 0x80];
}

void append_cp1251_as_utf8(std::string& out, std::string_view bytes) {
    std::size_t ascii = 0;  // the start of a run of ASCII, copied at once
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) continue;
        out.append(bytes.substr(ascii, i - ascii));
        ascii = i + 1;
        const char16_t ch = cp1251_char(b);
        if (ch < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
            out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
    out.append(bytes.substr(ascii));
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
