#pragma once
// This machine's facts as the report run takes them: every reader of ReportSources set to this
// OS's fact files.
#include "report/sources.h"

namespace kadmar {

ReportSources machine_sources();

}  // namespace kadmar
