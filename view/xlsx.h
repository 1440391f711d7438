#pragma once
// The xlsx writer of this OS: Debian's libxlsxwriter, loaded when a workbook is asked for, so
// that no other run maps it. None on Windows.
#include "view/workbook.h"

namespace kadmar {

std::variant<std::unique_ptr<XlsxFile>, Text> start_xlsx();

}  // namespace kadmar
