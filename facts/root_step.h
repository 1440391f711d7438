#pragma once
// The boot-time step run as root (Linux): the firmware fields only root may read, copied where
// a user's --facts run finds them (/run/kadmar/dmi/), and each disk's health as the disk tells
// it to root (/run/kadmar/health/<disk>). Only these fields, one line each; the folders root's
// own, each file replaced whole and never written through a link.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kadmar::facts {

inline constexpr std::array<std::string_view, 4> kRootOnlyDmi = {"product_serial", "product_uuid",
                                                                 "board_serial", "chassis_serial"};

// The text a copied field holds: one line of printable ASCII at most 128 bytes long, or nothing
// (the field is then not copied).
std::string root_step_value(std::string_view bytes);

struct RootStepFiles {
    // The group whose members alone may read the files (mode 0640); by default every local user
    // may (mode 0644).
    std::optional<unsigned> readers;  // its id
};

// Reads the fields under `root` and writes them to `root`/run/kadmar/; the files written, or -1
// when a folder could not be made safely (then nothing more is written).
int run_root_step(const std::filesystem::path& root, const RootStepFiles& files = {});

}  // namespace kadmar::facts
