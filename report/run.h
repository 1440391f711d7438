#pragma once
// The report run behind "Сохранить".
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/view.h"
#include "report/sources.h"

namespace kadmar {

struct RunOutcome {
    bool completed = false;    // false: ended early (the version query failed)
    bool all_written = false;  // every line reached the file
    // false: the scan was asked for but could not do its work (no echo request could be sent,
    // the sockets did not start)
    bool scan_done = true;
    Text report_path;
    int failed_lines = 0;
    std::vector<Text> failure_reasons;  // the OS's, each once
    bool fonts_in_time = true;     // false: the fonts were asked for and no answer came in time
    bool opened = true;            // false: the report was to be opened and could not be
    bool lock_waited_out = false;  // another run kept the lock past the wait; written without it
    std::optional<std::string> host_names;  // the scan's hosts with their names (a JSON array)
};

// Where the folder chooser starts, and what a cancelled dialog gives: the program's own folder
// where this user may write, else the user's own folder (an installed program's /usr/bin, a
// Windows program on a read-only share), so that cancelling still names a folder that can take
// the report.
Text chooser_start(Host& host);

// Steps 1 to 19; the caller closes the window (step 20).
RunOutcome run_report(View& view, Host& host, const ReportSources& sources);

void FUN_Yes_File(View& view, Host& host, const Text& report_path);

}  // namespace kadmar
