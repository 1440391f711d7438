#include "net/maker_table.h"

namespace kadmar {

std::optional<std::string> table_maker(const std::string& mac) {
    const auto bits = mac_bits(mac);
    if (!bits) return std::nullopt;
    const auto index = find_maker(std::span(kMakerEntries, kMakerEntryCount), *bits);
    if (!index || *index >= kMakerNameCount) return std::nullopt;
    return std::string(kMakerNames + kMakerNameAt[*index]);
}

std::optional<std::string> table_date() {
    if (!*kMakerDate) return std::nullopt;
    return std::string(kMakerDate);
}

}  // namespace kadmar
