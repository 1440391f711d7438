#pragma once
#include <optional>
#include <string_view>

#include "base/text.h"

namespace kadmar {

// The first "model name" of a /proc/cpuinfo text, trimmed.
std::optional<Text> model_name_from_cpuinfo(std::string_view text);

}  // namespace kadmar
