#pragma once
// The program's own texts (help, usage errors, notes, summaries) in the user's language, from
// one catalogue compiled into the program. The catalogue follows gettext's conventions: the
// English text is the key (msgid), a text with a count has a plural key and Russian has three
// plural forms. Texts that the report run shows as messages, and the window's captions, are not
// in it: they are the same in every language.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "base/text.h"

namespace kadmar {

enum class Language { English, Russian };

// The messages' language as gettext chooses it: the locale from LC_ALL, else LC_MESSAGES, else
// LANG; the C and POSIX locales (and none) are English; otherwise the first language of the
// LANGUAGE list that the catalogue has, else the locale's own. Arguments are the variables'
// values, empty when unset.
Language messages_language(TextView language_list, TextView lc_all, TextView lc_messages,
                           TextView lang);
// The same for a Windows UI language id (GetUserDefaultUILanguage).
Language messages_language(std::uint16_t ui_language_id);

// The language of this process's user: the environment's on Linux, the display language on
// Windows. Each program and the window module set it as they start.
Language messages_language_of_this_process();

// The language of tr() and trn(); English until set. Set once as the program starts.
void set_messages_language(Language language);
Language messages_language();

// `msgid` in the current language; the msgid itself where the catalogue has no translation.
Text tr(const char16_t* msgid);
// The form of `singular`/`plural` that `n` takes in the current language.
Text trn(const char16_t* singular, const char16_t* plural, std::int64_t n);

// `pattern` with %1 ... %9 replaced by the arguments, in any order the translation needs them.
Text fill(TextView pattern, std::initializer_list<TextView> args);

// Which of a language's plural forms a count takes (gettext's Plural-Forms expressions).
int plural_form(Language language, std::int64_t n);
int plural_forms(Language language);

struct CatalogueEntry {
    const char16_t* msgid;
    const char16_t* msgid_plural;  // nullptr: a text without a count
    const char16_t* russian[3];    // forms 0..2; a text without a count has form 0 only
};
std::span<const CatalogueEntry> catalogue();

}  // namespace kadmar
