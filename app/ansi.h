#pragma once
#include <string>

#include "app/text.h"

namespace kadmar {

// The report's bytes for `text`: the ANSI code page on Windows, Windows-1251 on Linux. A
// character the code page lacks becomes "?".
std::string to_ansi(TextView text);

}  // namespace kadmar
