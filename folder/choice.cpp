/*
 * Turns the dialog's outcome into a folder prefix to which a file name can be appended directly:
 * with '/', "/srv" gives "/srv/" and "/" stays.
 */
#include "folder/choice.h"

namespace kadmar {

Text browse_result(const Text& start, const std::optional<Text>& answer, char16_t separator) {
    Text result = answer ? *answer : start;
    if (result.empty()) return result;
    if (result.back() != separator) result.push_back(separator);
    return result;
}

Text FUN_Browse_Folder(View& view, const Text& start, char16_t separator) {
    return browse_result(start, view.browse_folder(trim_blanks(start)), separator);
}

}  // namespace kadmar
