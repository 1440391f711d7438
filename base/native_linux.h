#pragma once
// Native strings on Linux (native_linux.cpp, with the report's Windows-1251).
#include <string>
#include <string_view>

#include "base/text.h"

namespace kadmar {

// Native strings (arguments, paths, the environment) are bytes in the locale's character set
// (LC_CTYPE; the C locale counts as UTF-8). A byte that is no character of it is kept as the
// lone surrogate U+DC00 + byte, so a path comes back from to_native exactly as it went in.
Text from_native(std::string_view bytes);
// A character the character set lacks becomes "?".
std::string to_native(TextView text);

}  // namespace kadmar
