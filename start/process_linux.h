#pragma once
// How the Linux program sets up its process before anything else runs.

namespace kadmar {

// Started with a standard stream closed (`>&-`, a service), the next file opened would take its
// descriptor and a message meant for standard error would go into it (the X connection, the
// report): /dev/null stands in for each of descriptors 0-2 that is closed. SIGPIPE is ignored,
// so a reader of standard error that went away costs a message, not the run. Termination signals
// wait for the line of the report being written. Native strings follow the locale's character
// set.
void prepare_process();

}  // namespace kadmar
