// Regional settings on Windows: the user's locale items, and the three values the separators
// are cut from, as the locale's own formatting writes them.
#include <windows.h>

#include "sysinfo/regional.h"

namespace kadmar {
namespace {

// n counts the terminating NUL, as the locale functions return it.
Text text(const wchar_t* s, int n) {
    return n > 0 ? Text(reinterpret_cast<const char16_t*>(s), static_cast<std::size_t>(n - 1))
                 : Text();
}

// A value of up to 98 characters; absent when the query fails (a longer value, say).
std::optional<Text> item(LCTYPE type) {
    wchar_t buf[99] = {};
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 99);
    if (n <= 0) return std::nullopt;
    return text(buf, n);
}

// 1.1 as a general number: as many decimals as it needs, no grouping, the user's separator.
Text one_point_one() {
    wchar_t decimal_sep[8] = L".", thousand_sep[8] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal_sep, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand_sep, 8);
    NUMBERFMTW fmt{};
    fmt.NumDigits = 1;
    fmt.LeadingZero = 1;
    fmt.Grouping = 0;
    fmt.lpDecimalSep = decimal_sep;
    fmt.lpThousandSep = thousand_sep;
    fmt.NegativeOrder = 1;
    wchar_t buf[32] = {};
    return text(buf, GetNumberFormatW(LOCALE_USER_DEFAULT, 0, L"1.1", &fmt, buf, 32));
}

}  // namespace

RegionalFacts read_regional() {
    RegionalFacts f;
    wchar_t buf[100] = {};
    // Today in the short date format, as a date without a time of day is shown.
    f.today_short_date =
        text(buf, GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, 100));
    // Noon in the user's long time format.
    SYSTEMTIME noon{};
    GetLocalTime(&noon);
    noon.wHour = 12;
    noon.wMinute = noon.wSecond = noon.wMilliseconds = 0;
    f.noon_long_time = text(buf, GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &noon, nullptr, buf, 100));
    f.one_point_one = one_point_one();

    f.language = item(LOCALE_SENGLANGUAGE);
    f.country = item(LOCALE_SENGCOUNTRY);
    f.currency = item(LOCALE_SCURRENCY);
    f.long_date = item(LOCALE_SLONGDATE);
    for (LCTYPE d = 0; d < 7; ++d) {  // the first of each run is Monday
        f.day_names[d] = item(LOCALE_SDAYNAME1 + d);
        f.short_day_names[d] = item(LOCALE_SABBREVDAYNAME1 + d);
    }
    f.group_separator = item(LOCALE_STHOUSAND).value_or(Text());
    if (const auto g = item(LOCALE_SGROUPING)) f.grouping = grouping_from_windows(*g);
    return f;
}

}  // namespace kadmar
