#pragma once
// The IEEE register of MAC address blocks (MA-L: 24 bits, MA-M: 28, MA-S and IAB: 36) as its
// CSV files give it, and the lookup of a MAC's maker in it, the longest block first. The Linux
// program reads the files at run time; the Windows program holds a table made from the same
// files when it is built (maker_table_gen.cpp), in the same entries. Portable.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadmar {

// One block: its first 36 bits (a shorter block's low bits zero) << 28 | its length << 20 |
// the index of its maker's name. Sorted, so a lookup is a binary search per block length.
using MakerEntry = std::uint64_t;
inline constexpr std::uint32_t kMakerNamesMax = 1u << 20;

struct MakerRegister {
    std::vector<MakerEntry> entries;  // sorted once finish() ran
    std::vector<std::string> names;   // each maker once

    // The rows of one of the register's CSV files ("Registry,Assignment,Organization Name,..").
    // Rows that are not a block of a known length are passed over.
    void add_csv(std::string_view csv);
    // Sorts the entries; of two for the same block the first added stays.
    void finish();
};

// The MAC as 48 bits from "aa:bb:cc:dd:ee:ff" (or "-" between); nullopt for any other text.
std::optional<std::uint64_t> mac_bits(std::string_view mac);

// The index of the maker of `mac` (48 bits) in `entries`; nullopt where no block holds it and
// for a locally administered or a group address, which no maker was given.
std::optional<std::uint32_t> find_maker(std::span<const MakerEntry> entries, std::uint64_t mac);

// The maker's name, from the register.
std::optional<std::string> maker_of(const MakerRegister& r, std::string_view mac);

// The register's date, "2022-08-27", from its .lastupdate file (seconds since 1970).
std::optional<std::string> register_date(std::string_view lastupdate);

// This machine's register (Linux: Debian's ieee-data, read once at the first call; Windows: the
// table built in) and its date; nullopt where there is none.
std::optional<std::string> mac_maker(const std::string& mac);
std::optional<std::string> mac_register_date();
// Starts reading the register on a worker, so that it is there when the scan's hosts are named.
void read_mac_register_ahead();

}  // namespace kadmar
