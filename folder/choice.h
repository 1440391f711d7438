#pragma once
// Choosing the folder the report goes to.
#include "base/text.h"
#include "base/view.h"

namespace kadmar {

// The dialog opens on `start` without its blanks. Cancelling gives `start` as passed; a chosen
// item gives its path. Either way a non-empty result ends in `separator`, an empty one stays
// empty (an item with no file-system path, or a cancel with an empty start).
Text FUN_Browse_Folder(View& view, const Text& start, char16_t separator);

// The result rules alone: `answer` is the dialog's outcome (nullopt for cancel).
Text browse_result(const Text& start, const std::optional<Text>& answer, char16_t separator);

inline constexpr char16_t kBrowseCaption[] = u"Выбор нужной папки.";
inline constexpr char16_t kBrowsePrompt[] = u"Укажите нужную папку:";

}  // namespace kadmar
