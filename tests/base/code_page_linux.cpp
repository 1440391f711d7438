/*
 * Converts UTF-16 text to Windows-1251 through iconv, feeding it each character separately and
 * collecting the bytes or a "?".
 */
#include <iconv.h>

#include <cstring>

#include "tests/base/code_page.h"

namespace kadmar::test {

// One character at a time, so that each one iconv has no byte for is one "?".
std::string platform_cp1251(TextView text) {
    const iconv_t cd = iconv_open("CP1251", "UTF-16LE");
    // The returned text matches no expected bytes, so the comparison fails and names the reason.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "iconv has no CP1251";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone surrogate half is no pair; it goes in alone and becomes one "?".
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        char in[4];
        for (std::size_t k = 0; k < (pair ? 2u : 1u); ++k) {
            // Low byte first, as UTF-16LE requires.
            in[2 * k] = static_cast<char>(text[i + k] & 0xFF);
            in[2 * k + 1] = static_cast<char>(text[i + k] >> 8);
        }
        char* at = in;
        std::size_t left = pair ? 4 : 2;
        char bytes[8];
        char* o = bytes;
        std::size_t room = sizeof bytes;
        // Resets the converter so a failed character cannot affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &at, &left, &o, &room) == static_cast<std::size_t>(-1))
            out += '?';
        else
            out.append(bytes, static_cast<std::size_t>(o - bytes));
        if (pair) ++i;
    }
    iconv_close(cd);
    return out;
}

}  // namespace kadmar::test
