#pragma once
// Regional settings on Linux, each from the locale of its own category, so that they can be
// checked for named locales.
#include <cstdlib>
#include <functional>
#include <string>

#include "sysinfo/locale_table.h"
#include "sysinfo/regional.h"

namespace kadmar {

// The locale a category ("LC_TIME") takes from the environment: LC_ALL, else the category's own
// variable, else LANG; an empty variable counts as unset, and with none set it is "C".
// LANGUAGE only orders translations and is never read.
std::string category_locale(const char* category,
                            const std::function<const char*(const char*)>& getenv = std::getenv);

// The locale names of the categories the regional items come from: language, country, day
// names and date and time pictures from the locale of dates and times; separators and digit
// grouping from that of numbers; the currency from that of money.
struct CategoryLocales {
    std::string time, numeric, monetary;
};

// `zone` is the time zone's abbreviation, which long time pictures carry.
RegionalFacts regional_facts(const CategoryLocales& locales, const CivilDate& today, TextView zone);

}  // namespace kadmar
