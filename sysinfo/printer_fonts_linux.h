#pragma once
#include <istream>
#include <vector>

#include "base/text.h"

namespace kadmar {

// The names of a PPD's "*Font" entries, in the file's order.
std::vector<Text> fonts_from_ppd(std::istream& ppd);

}  // namespace kadmar
