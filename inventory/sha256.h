#pragma once
// SHA-256 (FIPS 180-4) and Base64 (RFC 4648), for the page's content-security hashes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kadmar {

// With the processor's SHA instructions where it has them.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// The same by the portable rounds alone: what the processor's must agree with.
std::array<std::uint8_t, 32> sha256_without_cpu_extensions(std::string_view bytes);
std::string base64(const std::uint8_t* bytes, std::size_t size);

}  // namespace kadmar
