// Identity on Linux: the host name; there is no Windows directory.
#include <unistd.h>

#include <climits>

#include "sysinfo/identity.h"

namespace kadmar {

std::optional<Text> read_computer_name() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
    return from_utf8(buf);
}

std::optional<Text> read_windows_dir() {
    return Text();
}

}  // namespace kadmar
