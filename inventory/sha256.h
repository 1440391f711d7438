#pragma once
// SHA-256 (FIPS 180-4) and Base64 (RFC 4648), for the page's content-security hashes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kadmar {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::string base64(const std::uint8_t* bytes, std::size_t size);

}  // namespace kadmar
