/*
 * Asks the API for the account name and the environment for the domain.
 */
#include <windows.h>

#include "base/text.h"
#include "facts/user.h"

namespace kadmar::facts {

namespace {

std::optional<std::string> utf8_of(const wchar_t* s, DWORD size) {
    if (size == 0) return std::nullopt;
    return to_utf8(Text(s, s + size));
}

}  // namespace

UserFacts read_user() {
    UserFacts out;
    wchar_t name[257];
    DWORD size = 257;
    // On success size counts the terminating NUL, dropped here.
    if (GetUserNameW(name, &size) && size > 0) out.name = utf8_of(name, size - 1);
    wchar_t domain[256];
    const DWORD got = GetEnvironmentVariableW(L"USERDOMAIN", domain, 256);
    // Too long a value returns the size needed, above 256.
    if (got > 0 && got < 256) out.domain = utf8_of(domain, got);
    return out;
}

}  // namespace kadmar::facts
