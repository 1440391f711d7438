#pragma once
// What a Linux program needs beside the Host: its native strings, its standard streams and
// termination signals that never cut a line of the report.
#include <string>
#include <string_view>

#include "app/text.h"

namespace kadmar {

// Native strings (arguments, paths, the environment) are bytes in the locale's character set
// (LC_CTYPE; the C locale counts as UTF-8). A byte that is no character of it is kept as the
// lone surrogate U+DC00 + byte, so a path comes back from to_native exactly as it went in.
Text from_native(std::string_view bytes);
// A character the character set lacks becomes "?".
std::string to_native(TextView text);

// `line` and LF on `fd` in the locale's character set. A failure (closed or broken stream) is
// passed over: a message that cannot be written never stops the run.
void put_line(int fd, TextView line);

// From here on SIGTERM, SIGINT and SIGHUP end the process with status 128 + signal, but never in
// the middle of a line of the report: one that comes while a line is written ends the process
// right after it. A signal the process was started with ignored stays ignored.
void defer_termination_signals();

}  // namespace kadmar
