#pragma once
// The fonts of the default printer, in the printer's own order; none without a default printer.
#include <chrono>
#include <vector>

#include "app/text.h"

namespace kadmar {

std::vector<Text> read_printer_fonts(std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace kadmar
