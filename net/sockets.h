#pragma once
// This platform's sockets start-up, host name and host lookup (sockets_linux.cpp,
// sockets_win32.cpp).
#include "net/ip_lokal_mod.h"

namespace kadmar {

SocketFacts& system_sockets();

}  // namespace kadmar
