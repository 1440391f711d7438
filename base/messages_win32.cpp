/*
 * Picks the message language from the user's Windows display language.
 */
#include <windows.h>

#include "base/messages.h"

namespace kadmar {

Language messages_language_of_this_process() {
    return messages_language(GetUserDefaultUILanguage());
}

}  // namespace kadmar
