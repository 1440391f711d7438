#pragma once
// The boot-time step run as root (Linux): the firmware fields only root may read, copied where
// a user's --facts run finds them (/run/kadmar/dmi/). Only these fields, one line each; the
// folder root's own, each file replaced whole and never written through a link.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace kadmar::facts {

inline constexpr std::array<std::string_view, 4> kRootOnlyDmi = {"product_serial", "product_uuid",
                                                                 "board_serial", "chassis_serial"};

// The text a copied field holds: one line of printable ASCII at most 128 bytes long, or nothing
// (the field is then not copied).
std::string root_step_value(std::string_view bytes);

// Reads the fields under `root` and writes them to `root`/run/kadmar/dmi/; the fields written,
// or -1 when the folder could not be made safely (then nothing is written).
int run_root_step(const std::filesystem::path& root);

}  // namespace kadmar::facts
