/*
 * Converts between UTF-8 and UTF-16 and builds the small text pieces of a report: padded lines,
 * trimmed values, decimal and grouped numbers. The strict and the escaped conversions share one
 * decoder and one encoder, and a flag decides whether a malformed byte is replaced or kept for the
 * way back. The two grouping parsers turn the Windows and C notations into one list of sizes,
 * which grouped reads from the right. Nothing here keeps state between calls.
 */
#include "base/text.h"

namespace kadmar {

namespace {

// A byte that starts no well-formed sequence becomes U+FFFD, or with `escape` the lone
// surrogate U+DC00 + byte, which keeps it.
Text decode_utf8(std::string_view in, bool escape) {
    Text out;
    // Enough for the whole result: one to three bytes give one unit and four bytes give two.
    out.reserve(in.size());
    std::size_t i = 0;
    // Uses up one byte only, so decoding resumes at the very next byte and a cut-off sequence
    // gives one unit for each of its bytes.
    auto bad = [&] {
        out.push_back(escape ? static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(in[i]))
                             : char16_t{0xFFFD});
        ++i;
    };
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // Continuation bytes after the lead byte: 0xD0 gives 1; a stray continuation byte or 0xF8
        // and above gives -1.
        const int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= in.size()) {
            bad();
            continue;
        }
        char32_t cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(in[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point each length may carry; a longer spelling than needed, such as C0
        // 80 for zero, is refused.
        static constexpr char32_t min_for[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            bad();
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here and becomes D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string encode_utf8(TextView in, bool escape) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        // Pairs are tested first, so the low half of a real character is not mistaken for a kept
        // byte.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (escape && cp >= 0xDC80 && cp <= 0xDCFF) {
            // The original byte goes out raw, undoing the decoder's escape: U+DCFF becomes 0xFF
            // again.
            out.push_back(static_cast<char>(cp - 0xDC00));
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // UTF-8 has no form for a lone surrogate.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace

Text from_utf8(std::string_view utf8) {
    return decode_utf8(utf8, false);
}
std::string to_utf8(TextView text) {
    return encode_utf8(text, false);
}
Text from_utf8_escaped(std::string_view bytes) {
    return decode_utf8(bytes, true);
}
std::string to_utf8_escaped(TextView text) {
    return encode_utf8(text, true);
}

// The text before the first NUL; without a NUL the result is empty, not the whole text.
Text FUN_Trim_Null(TextView text) {
    const auto p = text.find(u'\0');
    return p == TextView::npos ? Text() : Text(text.substr(0, p));
}

// A basis of 7 units gives 23 underscores; one of 30 or more gives none.
std::size_t aligned_pad(TextView pad_basis) {
    return pad_basis.size() < 30 ? 30 - pad_basis.size() : 0;
}

Text aligned_line(TextView label, TextView pad_basis, TextView value) {
    const std::size_t n = aligned_pad(pad_basis);
    Text line;
    line.reserve(label.size() + n + value.size());
    line.append(label).append(n, u'_').append(value);
    return line;
}

Text trim_blanks(TextView text) {
    const auto b = text.find_first_not_of(u' ');
    if (b == TextView::npos) return {};
    const auto e = text.find_last_not_of(u' ');
    return Text(text.substr(b, e - b + 1));
}

Text decimal(std::uint64_t value) {
    // The largest 64-bit value has 20 digits. They are filled in from the end, and the loop runs
    // once even for zero.
    char16_t buf[24];
    int i = 24;
    do {
        buf[--i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return Text(buf + i, buf + 24);
}

Text decimal(std::int64_t value) {
    if (value >= 0) return decimal(static_cast<std::uint64_t>(value));
    // Negate in unsigned arithmetic so that the minimum value works too.
    return u"-" + decimal(0 - static_cast<std::uint64_t>(value));
}

Text grouped(std::uint64_t value, TextView separator) {
    return grouped(value, separator, kGroupsOfThree);
}

// A size of 0 repeats the one before it, and a list that ends without it leaves the remaining
// digits together. With 3;2;0, 1234567 is cut at 3 and 5 from the right and reads 12 34 567 with a
// space.
Text grouped(std::uint64_t value, TextView separator, const DigitGrouping& sizes) {
    const Text digits = decimal(value);
    // Where the separators go, counted in digits from the right.
    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    int size = 0;
    bool repeat = false;
    for (std::size_t k = 0; at < digits.size(); ++k) {
        if (!repeat) {
            if (k >= sizes.size() || sizes[k] < 0) break;  // the rest stays together
            if (sizes[k] == 0) {
                // Nothing to repeat yet; going on with size 0 would never advance.
                if (size == 0) break;
                repeat = true;
            } else {
                size = sizes[k];
            }
        }
        at += static_cast<std::size_t>(size);
        if (at < digits.size()) cuts.push_back(at);
    }
    Text out;
    out.reserve(digits.size() + cuts.size() * separator.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Cuts were stored from the right, so the last one is the leftmost and comes first here.
        if (!cuts.empty() && digits.size() - i == cuts.back()) {
            out.append(separator);
            cuts.pop_back();
        }
        out.push_back(digits[i]);
    }
    return out;
}

// Takes single digits parted by semicolons, "3;2;0" giving 3, 2, 0; anything else, such as "10;0"
// or an empty pattern, falls back to groups of three.
DigitGrouping grouping_from_windows(TextView pattern) {
    DigitGrouping sizes;
    for (std::size_t i = 0; i < pattern.size(); i += 2) {
        const char16_t c = pattern[i];
        if (c < u'0' || c > u'9' || (i + 1 < pattern.size() && pattern[i + 1] != u';'))
            return kGroupsOfThree;
        sizes.push_back(c - u'0');
    }
    return sizes.empty() ? kGroupsOfThree : sizes;
}

DigitGrouping grouping_from_c(std::string_view sizes) {
    DigitGrouping out;
    for (const char c : sizes) {
        const int size = static_cast<unsigned char>(c);
        if (size == 0 || size >= 127) return out;  // CHAR_MAX: no further grouping
        out.push_back(size);
    }
    // In C the last size repeats by itself, while grouped needs a 0 for that: a single byte 3
    // becomes 3, 0. An empty list stays empty and means no grouping.
    if (!out.empty()) out.push_back(0);
    return out;
}

}  // namespace kadmar
