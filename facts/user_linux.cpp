/*
 * Gives the effective user's account name from the password database and never a domain.
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "base/native_linux.h"
#include "facts/user.h"

namespace kadmar::facts {

UserFacts read_user() {
    UserFacts out;
    std::vector<char> buf(16384);
    passwd entry{}, *found = nullptr;
    // A uid without an entry also returns 0, with found left null.
    if (::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found) == 0 && found)
        out.name = to_utf8_escaped(from_native(found->pw_name));
    return out;
}

}  // namespace kadmar::facts
