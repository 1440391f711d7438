#pragma once
#include <istream>
#include <optional>

#include "base/text.h"

namespace kadmar {

// The first "model name" of a /proc/cpuinfo text, trimmed.
std::optional<Text> model_name_from_cpuinfo(std::istream& in);

}  // namespace kadmar
