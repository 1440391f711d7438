#pragma once
// FUN_FONTS: one line per font of the default printer, in the printer's own order.
#include <vector>

#include "base/report_labels.h"
#include "report/writer.h"

namespace kadmar {

inline Text font_line(TextView name) {
    return label::kFont + Text(name);
}

void FUN_FONTS(Report& report, const std::vector<Text>& fonts);

}  // namespace kadmar
