#include "report/regional_lines.h"

namespace kadmar {
namespace {

// Every day-name line pads against this basis, so each carries exactly one underscore.
constexpr char16_t kDayBasis[] = u" Полное название дня недели: ";
constexpr char16_t kDayLabel[] = u" Полное название дней недели: ";
constexpr char16_t kShortDayLabel[] = u" Короткое название дней недели: ";

}  // namespace

Text char_at(TextView text, std::size_t position) {
    if (position == 0 || text.size() < position) return {};
    return Text(1, text[position - 1]);
}

std::array<Text, 3> separator_lines(const RegionalFacts& f) {
    return {
        u" Разделитель Даты " + char_at(f.today_short_date, 3),
        u" Разделитель Времени " + char_at(f.noon_long_time, 3),
        u" Разделитель Десятичный " + char_at(f.one_point_one, 2),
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
    lines[0] = aligned_line(u" Имя компьютера: ", computer_name);
    lines[1] = aligned_line(u" Путь к Windows: ", windows_dir);
    lines[2] = aligned_line(u" Язык: ", v(f.language));
    lines[3] = aligned_line(u" Страна: ", v(f.country));
    lines[4] = aligned_line(u" Денежный символ: ", v(f.currency));
    lines[5] = aligned_line(u" Формат даты: ", v(f.long_date));
    for (std::size_t d = 0; d < 7; ++d) {
        lines[6 + d] = aligned_line(kDayLabel, kDayBasis, v(f.day_names[d]));
        lines[13 + d] = aligned_line(kShortDayLabel, kDayBasis, v(f.short_day_names[d]));
    }
    return lines;
}

void FUN_Locale(Report& report, const Text& computer_name, const Text& windows_dir,
                const RegionalFacts& facts) {
    for (const auto& line : locale_lines(computer_name, windows_dir, facts)) report.write(line);
}

}  // namespace kadmar
