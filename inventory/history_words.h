#pragma once
// A machine's history in words for people, in the messages' language: the figures grouped and
// in their unit, the flags' details and the changes' before and after. The stored values stay as
// the history gives them (figures in KB, "1920x1080"); these are made from them when shown, so
// that a page, a digest or a store's detail each speak their reader's language.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "inventory/history.h"

namespace kadmar::history {

// A size given in KB: "7,9 ГБ" / "7.9 GB" from 1 GB, else "512 МБ" / "512 MB", else KB; the
// digits grouped as the language writes them.
Text size_words(std::uint64_t kb);
// A whole number with its digits grouped ("8 323 072" with no-break spaces, "8,323,072").
Text figure_words(std::uint64_t n);

// What is behind a flag, from its kind, drive and values: "1,2 ГБ свободно",
// "7,9 ГБ → 4,0 ГБ", "строка 153: следующий запуск начался до конца этого".
Text flag_words(std::string_view kind, const std::optional<std::string>& before,
                const std::optional<std::string>& after);
inline Text flag_words(const Flag& f) {
    return flag_words(f.kind, f.before, f.after);
}

// A change's before and after for people: "8 ГБ → 4 ГБ", "1920 × 1080 → 1280 × 1024"; of a
// drive added or gone its file system, where known.
Text change_words(std::string_view field, const std::optional<std::string>& before,
                  const std::optional<std::string>& after);
inline Text change_words(const Change& c) {
    return change_words(c.field, c.before, c.after);
}

// Each flag's kind and change's field by the name a page's texts use ("kinds.low_free",
// "fields.os", ...) with its msgid in the catalogue: the titles people read beside the words.
struct Title {
    const char* name;
    const char16_t* msgid;
};
std::span<const Title> titles();
// A kind's or a field's title in the messages' language; the name itself where it has none.
Text kind_title(std::string_view kind);
Text field_title(std::string_view field);

}  // namespace kadmar::history
