/*
 * Writes one labelled line per font, in the order given.
 */
#include "report/font_lines.h"

namespace kadmar {

void FUN_FONTS(Report& report, const std::vector<Text>& fonts) {
    for (const auto& name : fonts) report.write(font_line(name));
}

}  // namespace kadmar
