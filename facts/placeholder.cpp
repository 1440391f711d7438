#include "facts/placeholder.h"

#include <array>
#include <cctype>
#include <string>

namespace kadmar::facts {

namespace {

std::string folded(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::string out;
    for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// As firmware setup tools and board makers' defaults write them, compared without case.
constexpr std::array kPlaceholders = {
    std::string_view("to be filled by o.e.m."),
    std::string_view("to be filled by oem"),
    std::string_view("default string"),
    std::string_view("system serial number"),
    std::string_view("system product name"),
    std::string_view("system manufacturer"),
    std::string_view("system version"),
    std::string_view("system name"),
    std::string_view("base board serial number"),
    std::string_view("base board product name"),
    std::string_view("baseboard serial number"),
    std::string_view("chassis serial number"),
    std::string_view("chassis manufacture"),
    std::string_view("chassis version"),
    std::string_view("type2 - board serial number"),
    std::string_view("type1productconfigid"),
    std::string_view("sku"),
    std::string_view("o.e.m."),
    std::string_view("oem"),
    std::string_view("not specified"),
    std::string_view("not applicable"),
    std::string_view("not available"),
    std::string_view("none"),
    std::string_view("n/a"),
    std::string_view("na"),
    std::string_view("invalid"),
    std::string_view("0123456789"),
    std::string_view("123456789"),
    std::string_view("1234567890"),
    std::string_view("01234567890"),
    std::string_view("x.x"),
    std::string_view("serial"),
    std::string_view("0"),
};

}  // namespace

bool is_placeholder(std::string_view value) {
    const std::string v = folded(value);
    if (v.empty()) return true;
    for (auto p : kPlaceholders)
        if (v == p) return true;
    // One character over and over: "00000000", "FFFFFFFF", "........".
    if (v.size() >= 4 && v.find_first_not_of(v[0]) == std::string::npos) return true;
    return false;
}

bool is_placeholder_uuid(std::string_view uuid) {
    std::string hex;
    for (char c : uuid)
        if (c != '-') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (hex.size() != 32) return true;
    if (hex.find_first_not_of('0') == std::string::npos) return true;
    if (hex.find_first_not_of('f') == std::string::npos) return true;
    // The sequence a well-known board firmware writes instead of a UUID.
    return hex == "03000200040005000006000700080009";
}

}  // namespace kadmar::facts
