/*
 * Turns the regional facts, the computer name and the Windows directory into labelled report
 * lines. The line builders only return fixed-size arrays, and the writers pass those to the report
 * in array order. A missing regional fact becomes empty text after its label, so the number and
 * order of the lines stay the same.
 */
#include "report/regional_lines.h"

#include "base/report_labels.h"

namespace kadmar {
Text char_at(TextView text, std::size_t position) {
    // Position 0 is refused first, because position - 1 would wrap round to a huge index.
    if (position == 0 || text.size() < position) return {};
    return Text(1, text[position - 1]);
}

std::array<Text, 3> separator_lines(const RegionalFacts& f) {
    // The separators are picked out of formatted samples: "31.12" gives "." at position 3, "1,1"
    // gives "," at position 2.
    return {
        label::kDateSeparator + char_at(f.today_short_date, 3),
        label::kTimeSeparator + char_at(f.noon_long_time, 3),
        label::kDecimalSeparator + char_at(f.one_point_one, 2),
    };
}

void FUN_Separators(Report& report, const RegionalFacts& facts) {
    for (const auto& line : separator_lines(facts)) report.write(line);
}

Text FUN_Comp_Name(const std::optional<Text>& name) {
    return name ? *name : Text(u"(Not Known)");
}

Text FUN_Win_Dir(const std::optional<Text>& dir) {
    return dir.value_or(Text());
}

std::array<Text, 20> locale_lines(const Text& computer_name, const Text& windows_dir,
                                  const RegionalFacts& f) {
    auto v = [](const std::optional<Text>& t) { return t.value_or(Text()); };
    std::array<Text, 20> lines;
    lines[0] = label::aligned_line(label::kComputerName, computer_name);
    lines[1] = label::aligned_line(label::kWindowsDir, windows_dir);
    lines[2] = label::aligned_line(label::kLanguage, v(f.language));
    lines[3] = label::aligned_line(label::kCountry, v(f.country));
    lines[4] = label::aligned_line(label::kCurrency, v(f.currency));
    lines[5] = label::aligned_line(label::kLongDate, v(f.long_date));
    for (std::size_t d = 0; d < 7; ++d) {
        lines[6 + d] = label::aligned_line(label::kDayName, v(f.day_names[d]));
        lines[13 + d] = label::aligned_line(label::kShortDayName, v(f.short_day_names[d]));
    }
    return lines;
}

void FUN_Locale(Report& report, const Text& computer_name, const Text& windows_dir,
                const RegionalFacts& facts) {
    for (const auto& line : locale_lines(computer_name, windows_dir, facts)) report.write(line);
}

}  // namespace kadmar
