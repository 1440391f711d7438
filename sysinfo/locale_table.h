#pragma once
// The toolkit's locale data as a table made at build time (locale_table_gen.cpp), read without
// the toolkit: the locale a name stands for, as the toolkit reads the name, and dates and times
// written in that locale's pictures, as the toolkit writes them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace kadmar {
namespace locale_table {

// A text of the pool: its offset << 8 | its length in UTF-16 units.
using PoolText = std::uint32_t;

struct Row {
    PoolText language, territory;  // English names
    PoolText currency, long_date, short_date, long_time;
    PoolText am, am_upper, am_lower, pm, pm_upper, pm_lower;
    PoolText one_point_one;        // 1.1 as a general number
    PoolText group, zero;          // the group separator and the digit zero
    std::array<PoolText, 7> days;  // Monday first
    std::array<PoolText, 12> months;
    std::array<PoolText, 7> short_days;
    std::array<PoolText, 12> short_months;
};

// A language, script or territory code and the toolkit's number for it; sorted by code.
struct Code {
    char code[5];
    std::uint16_t id;
};

// language, script (0: none), territory (0: none) -> row; sorted.
struct Match {
    std::uint16_t language, script, territory, row;
};

// Generated.
extern const char16_t kPool[];
extern const Row kRows[];
extern const std::size_t kRowCount;
extern const Code kLanguages[], kTerritories[], kScripts[];
extern const std::size_t kLanguagesCount, kTerritoriesCount, kScriptsCount;
extern const std::uint16_t kCRow;  // the "C" locale
extern const std::uint16_t kLanguageRows[];
extern const std::size_t kLanguageRowCount;
extern const Match kMatches[];
extern const std::size_t kMatchCount;

}  // namespace locale_table

using LocaleRow = locale_table::Row;

TextView pool_text(locale_table::PoolText text);

// "language[_script][_territory][.codeset][@modifier]" (or with "-"): its row, as the toolkit
// chooses it; "C" where the name is none.
const LocaleRow& locale_row(std::string_view name);

struct CivilDate {
    int year, month, day;
    int weekday;  // 1 = Monday
};
struct ClockTime {
    int hour, minute, second, millisecond;
};

// A date or a time in a date or time picture of the row ("dd.MM.yyyy", "h:mm:ss AP t"); the
// letters of the other kind stay as they are. `zone` is what "t" writes.
Text format_date(const LocaleRow& row, TextView picture, const CivilDate& date);
Text format_time(const LocaleRow& row, TextView picture, const ClockTime& time, TextView zone);

}  // namespace kadmar
