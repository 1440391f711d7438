#pragma once
// The computer's identity and the user's regional settings: the three separator lines and the
// twenty field lines of FUN_Locale.
#include <array>
#include <optional>

#include "report/writer.h"
#include "sysinfo/regional.h"

namespace kadmar {

// The character at `position` (from 1) of `text`, empty when the text is shorter.
Text char_at(TextView text, std::size_t position);

std::array<Text, 3> separator_lines(const RegionalFacts& facts);
void FUN_Separators(Report& report, const RegionalFacts& facts);

// The computer name, or "(Not Known)" when the platform cannot give it.
Text FUN_Comp_Name(const std::optional<Text>& name);
// The Windows directory as the platform gives it; empty when it cannot.
Text FUN_Win_Dir(const std::optional<Text>& dir);

std::array<Text, 20> locale_lines(const Text& computer_name, const Text& windows_dir,
                                  const RegionalFacts& facts);
void FUN_Locale(Report& report, const Text& computer_name, const Text& windows_dir,
                const RegionalFacts& facts);

}  // namespace kadmar
