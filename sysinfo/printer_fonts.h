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

// What is missing for the fonts to be asked at all: the printing system's client library on
// Linux (said with its package); nothing where it is there, and on Windows.
std::optional<Text> printer_client_missing();

}  // namespace kadmar
