#pragma once
// The fonts of the default printer, in the printer's own order; none without a default printer
// or without a printing system. Nothing (nullopt) when the printing system did not answer within
// `timeout`, the whole exchange counted.
#include <chrono>
#include <optional>
#include <vector>

#include "base/text.h"

namespace kadmar {

std::optional<std::vector<Text>> read_printer_fonts(
    std::chrono::milliseconds timeout = std::chrono::seconds(6));

}  // namespace kadmar
