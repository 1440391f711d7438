#include <gtest/gtest.h>

#include <cstring>
#include <string>

// kadmar.exe's memchr against the plain rule, from every alignment, for every length around a
// word's, with the byte at every place and nowhere, and with bytes that carry into a match
// (0x80, 0xFF, the byte less one).
namespace kadmar {
namespace {

const void* plain(const void* s, int c, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(s);
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == static_cast<unsigned char>(c)) return p + i;
    return nullptr;
}

TEST(Memchr, FindsWhatAByteLoopFinds) {
    for (const unsigned char wanted : {'\n', '\0', '\x80', '\xFF'}) {
        for (const unsigned char filler : {'a', '\x7F', '\x80', '\xFF', '\x01'}) {
            if (filler == wanted) continue;
            for (std::size_t start = 0; start < 8; ++start)
                for (std::size_t n = 0; n <= 21; ++n)
                    for (std::size_t at = 0; at <= n; ++at) {
                        std::string bytes(start + n + 8, static_cast<char>(filler));
                        bytes[start + n] = static_cast<char>(wanted);  // just past the end
                        if (at < n) bytes[start + at] = static_cast<char>(wanted);
                        if (at + 1 < n) bytes[start + at + 1] = static_cast<char>(wanted);
                        const char* s = bytes.data() + start;
                        ASSERT_EQ(std::memchr(s, wanted, n), plain(s, wanted, n))
                            << int(wanted) << " " << int(filler) << " " << start << " " << n
                            << " " << at;
                    }
        }
    }
}

}  // namespace
}  // namespace kadmar
