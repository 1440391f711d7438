#pragma once
// What a Linux program needs beside the Host: its native strings, its standard streams and
// termination signals that never cut a line of the report.
#include <string>
#include <string_view>

#include "base/native_linux.h"
#include "base/text.h"

namespace kadmar {

// `line` and LF on `fd` in the locale's character set. A failure (closed or broken stream) is
// passed over: a message that cannot be written never stops the run.
void put_line(int fd, TextView line);

// From here on SIGTERM, SIGINT and SIGHUP end the process with status 128 + signal, but never in
// the middle of a line of the report: one that comes while a line is written ends the process
// right after it. A signal the process was started with ignored stays ignored.
void defer_termination_signals();

}  // namespace kadmar
