#pragma once
// The user's regional settings.
#include "sysinfo/regional_lines.h"

namespace kadmar {

RegionalFacts read_regional();

}  // namespace kadmar
