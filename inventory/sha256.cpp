/*
 * Hashes a byte string with SHA-256 and turns bytes into Base64 text. digest pads the message and
 * converts the final state to bytes, leaving the compression to the block function it is handed.
 * sha256 asks the processor once which function it can run, while sha256_without_cpu_extensions
 * passes the portable one. Both functions take the eight state words in the same order and update
 * them in place, so digest can call either twice: for the whole blocks, then for the padded tail.
 */
#include "inventory/sha256.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kadmar {
namespace {

// Indexed by round: the portable rounds take one word at a time, the processor's load four from
// kRound + 4 * i, so both depend on this order.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be from 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void block(std::uint32_t h[8], const std::uint8_t* p) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 |
               std::uint32_t{p[4 * i + 2]} << 8 | std::uint32_t{p[4 * i + 3]};
    // Words 16 to 63 are built only from earlier ones, so the order matters; the sums wrap modulo
    // 2^32, as unsigned arithmetic does.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 =
            k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 =
            (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The moves run from k back to a so that each variable takes its neighbour's old value; e
        // has to read d before d is overwritten.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state instead of replacing it is what chains one block to the next.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

#if defined(__x86_64__) || defined(__i386__)
// The processor's own SHA-256 rounds (x86's SHA extensions), some five times the speed of the
// rounds above: a software list of some 250 KB is hashed on every --software run.
__attribute__((target("sha,sse4.1"))) void blocks_sha_ni(std::uint32_t h[8],
                                                          const std::uint8_t* p, std::size_t n) {
    // Reverses the bytes within each 32-bit lane, since the message's words are big-endian and the
    // processor loads little-endian.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
    // The round instruction wants the state as A, B, E, F and C, D, G, H, so the two plain halves
    // are regrouped here and put back in order after the last block.
    t = _mm_shuffle_epi32(t, 0xB1);            // CDAB
    s1 = _mm_shuffle_epi32(s1, 0x1B);          // EFGH
    __m128i s0 = _mm_alignr_epi8(t, s1, 8);    // ABEF
    s1 = _mm_blend_epi16(s1, t, 0xF0);         // CDGH
    for (; n > 0; --n, p += 64) {
        const __m128i abef = s0, cdgh = s1;
        __m128i w[4];
        // Each pass does four rounds. w is a ring of the last sixteen schedule words: the first
        // four passes load the message, later ones overwrite the oldest vector. At i = 5, w[1]
        // holds words 4 to 7 and becomes words 20 to 23, made from itself and the three other
        // vectors.
        for (int i = 0; i < 16; ++i) {
            __m128i& now = w[i % 4];
            if (i < 4)
                now = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)),
                                       swap);
            else
                now = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(w[i % 4], w[(i + 1) % 4]),
                                  _mm_alignr_epi8(w[(i + 3) % 4], w[(i + 2) % 4], 4)),
                    w[(i + 3) % 4]);
            __m128i m = _mm_add_epi32(
                now, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
            // One instruction does two rounds with the two low lanes of m, hence the shuffle that
            // brings the high lanes down. The A, B, E, F of before two rounds are the C, D, G, H
            // after them, so s0 and s1 swap roles and are back in place after the second call.
            s1 = _mm_sha256rnds2_epu32(s1, s0, m);
            m = _mm_shuffle_epi32(m, 0x0E);
            s0 = _mm_sha256rnds2_epu32(s0, s1, m);
        }
        s0 = _mm_add_epi32(s0, abef);
        s1 = _mm_add_epi32(s1, cdgh);
    }
    t = _mm_shuffle_epi32(s0, 0x1B);           // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);          // DCHG
    s0 = _mm_blend_epi16(t, s1, 0xF0);         // DCBA
    s1 = _mm_alignr_epi8(s1, t, 8);            // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), s1);
}

// The byte shuffle and alignr need SSSE3 and the blend needs SSE4.1, so those are asked for
// besides SHA itself. A processor without leaf 7 counts as having none.
bool has_sha_ni() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & (1u << 29)) != 0;  // SHA
}
#endif

void blocks_portable(std::uint32_t h[8], const std::uint8_t* p, std::size_t n) {
    for (; n > 0; --n, p += 64) block(h, p);
}

using Blocks = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);

std::array<std::uint8_t, 32> digest(std::string_view bytes, Blocks blocks) {
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t whole = bytes.size() / 64, n = bytes.size() % 64;
    // Under 64 bytes whole is 0, and the block functions then leave the state as it is.
    blocks(h, p, whole);
    p += 64 * whole;
    std::uint8_t tail[128] = {};
    for (std::size_t i = 0; i < n; ++i) tail[i] = p[i];
    tail[n] = 0x80;
    // The 0x80 byte and the eight length bytes must fit after the rest: 55 bytes fill one block
    // exactly (55 + 1 + 8 = 64), 56 need a second.
    const std::size_t len = n < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // The length in bits ends the last block, big-endian: for a 3-byte message it is 24, so
    // tail[63] is 0x18 and the seven bytes before it are 0.
    for (int i = 0; i < 8; ++i) tail[len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    blocks(h, tail, len / 64);
    std::array<std::uint8_t, 32> out{};
    for (int i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
#if defined(__x86_64__) || defined(__i386__)
    // A function's static is set once, even with several threads calling, so the processor is
    // asked a single time.
    static const Blocks blocks = has_sha_ni() ? blocks_sha_ni : blocks_portable;
#else
    static const Blocks blocks = blocks_portable;
#endif
    return digest(bytes, blocks);
}

std::array<std::uint8_t, 32> sha256_without_cpu_extensions(std::string_view bytes) {
    return digest(bytes, blocks_portable);
}

// Each three bytes give four characters, and a short last group is filled with zero bits and
// marked with "=". The bytes 4D 61 give v = 0x4D6100, the indexes 19, 22 and 4, and so "TWE=". A
// size of 0 gives an empty string.
std::string base64(const std::uint8_t* b, std::size_t size) {
    static constexpr char abc[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t v = std::uint32_t{b[i]} << 16 |
                                (i + 1 < size ? std::uint32_t{b[i + 1]} << 8 : 0) |
                                (i + 2 < size ? std::uint32_t{b[i + 2]} : 0);
        out.push_back(abc[v >> 18]);
        out.push_back(abc[(v >> 12) & 63]);
        out.push_back(i + 1 < size ? abc[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? abc[v & 63] : '=');
    }
    return out;
}

}  // namespace kadmar
