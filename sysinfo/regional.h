#pragma once
// The user's regional settings.
#include <array>
#include <optional>

#include "base/text.h"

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
    DigitGrouping grouping = kGroupsOfThree;  // group sizes of whole numbers (the free space)
};

RegionalFacts read_regional();

}  // namespace kadmar
