#pragma once
// Windows-1251 as this platform's own converter writes it, "?" for what the code page lacks:
// iconv on Linux, WideCharToMultiByte (the writer's to_ansi) on Windows.
#include <string>

#include "base/text.h"

namespace kadmar::test {

std::string platform_cp1251(TextView text);

}  // namespace kadmar::test
