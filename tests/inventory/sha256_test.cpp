// SHA-256: the published vectors, and the processor's rounds (where it has them) against the
// portable ones at every length around the padding's edges and across blocks.
#include "inventory/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace kadmar {
namespace {

// Runs two SHA-256 functions over the same bytes, first against fixed digests and then against
// each other. hex turns a digest into lowercase text so that it can be compared with the expected
// strings and read in a failure. The second comparison needs no expected values and so can cover
// many lengths, but it would miss an error that both functions share; the fixed digests are there
// for that.
std::string hex(const std::array<std::uint8_t, 32>& d) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto b : d) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(sha256(c.bytes)), c.digest) << c.bytes.size();
        EXPECT_EQ(hex(sha256_without_cpu_extensions(c.bytes)), c.digest) << c.bytes.size();
    }
}

TEST(Sha256, ProcessorRoundsAgreeWithThePortableOnes) {
    std::string bytes;
    // A fixed start and wrapping 32-bit arithmetic give the same bytes on each run, so a failing
    // length can be repeated.
    std::uint32_t x = 12345;
    for (int i = 0; i < 1100; ++i) {
        x = x * 1103515245 + 12345;
        // The low bits of such a generator repeat quickly (bit 0 just alternates), so bits 16 to
        // 23 are taken.
        bytes.push_back(static_cast<char>(x >> 16));
    }
    // 55 bytes is the longest input whose padding still fits its 64-byte block; 56 needs a second
    // one.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const std::string_view part(bytes.data(), n);
        ASSERT_EQ(sha256(part), sha256_without_cpu_extensions(part)) << n;
    }
}

}  // namespace
}  // namespace kadmar
