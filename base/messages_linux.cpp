/*
 * Picks the message language from the environment's locale variables; an unset one is passed as
 * empty text, as messages_language expects.
 */
#include <cstdlib>

#include "base/messages.h"
#include "base/native_linux.h"

namespace kadmar {

Language messages_language_of_this_process() {
    auto var = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? from_native(v) : Text();
    };
    return messages_language(var("LANGUAGE"), var("LC_ALL"), var("LC_MESSAGES"), var("LANG"));
}

}  // namespace kadmar
