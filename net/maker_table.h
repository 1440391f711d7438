#pragma once
// The register's table as maker_table_gen.cpp writes it at build time: the entries as
// MakerRegister holds them, the names one after another, each ended by a NUL, and the date
// (empty when the build had no register).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/maker_register.h"

namespace kadmar {

extern const MakerEntry kMakerEntries[];
extern const std::size_t kMakerEntryCount;
extern const char kMakerNames[];
extern const std::uint32_t kMakerNameAt[];
extern const std::size_t kMakerNameCount;
extern const char kMakerDate[];

// The maker of a MAC text, and the register's date, from the table.
std::optional<std::string> table_maker(const std::string& mac);
std::optional<std::string> table_date();

}  // namespace kadmar
