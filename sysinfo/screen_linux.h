#pragma once
// The X server a window would be shown on.
namespace kadmar {

// Whether the X server DISPLAY names takes a connection of this process and has the screen it
// names, told within a second: the toolkit would stop the program where it is refused and wait
// without end on a server that has stopped. A server that takes clients without credentials is
// asked nothing more, so no connection but the toolkit's own is made to it.
bool x_display_takes_clients();

}  // namespace kadmar
