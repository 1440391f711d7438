#pragma once
// The computer's identity and the user's regional settings: the three separator lines and the
// twenty field lines of FUN_Locale.
#include <array>
#include <optional>

#include "app/modul.h"

namespace kadmar {

struct RegionalFacts {
    // The three values the separators are cut from, formatted as the user's settings say.
    Text today_short_date;  // today, short date format ("General Date" of a date alone)
    Text noon_long_time;    // 12:00:00, long time format
    Text one_point_one;     // 1.1 as a general number
    // Locale items; absent when the query failed.
    std::optional<Text> language;                        // English name
    std::optional<Text> country;                         // English name
    std::optional<Text> currency;                        // local symbol
    std::optional<Text> long_date;                       // long date picture
    std::array<std::optional<Text>, 7> day_names;        // Monday to Sunday
    std::array<std::optional<Text>, 7> short_day_names;  // Monday to Sunday
    Text group_separator;                                // between digit groups of numbers
};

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
