/*
 * Mixes the input into one 64-bit state eight bytes at a time, then the remaining bytes, and
 * scrambles the state at the end.
 */
#include "inventory/digest.h"

#include <cstring>

namespace kadmar {
namespace {

constexpr std::uint64_t kM1 = 0x9E3779B97F4A7C15ull, kM2 = 0xC2B2AE3D27D4EB4Full;

std::uint64_t fmix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

std::uint64_t rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

}  // namespace

std::uint64_t digest(std::string_view bytes, std::uint64_t seed) {
    // The length counts too: "a" and "a" followed by a zero byte give the same tail word but
    // different starting states.
    std::uint64_t h = seed ^ (bytes.size() * kM1);
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = rotl(h ^ (w * kM2), 31) * kM1;
    }
    std::uint64_t tail = 0;
    // Bytes 01 02 03 become 0x030201; no bytes left gives 0.
    for (std::size_t k = 0; i + k < bytes.size(); ++k)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
    h = rotl(h ^ (tail * kM2), 31) * kM1;
    return fmix(h);
}

std::uint64_t digest_combine(std::uint64_t so_far, std::uint64_t next) {
    return fmix(rotl(so_far, 17) ^ (next * kM1) ^ kM2);
}

}  // namespace kadmar
