/*
 * Filters lines before the host appends them; a skipped line returns true, like a written one.
 */
#include "app/modul.h"

namespace kadmar {

bool FUN_Write_Line(Host& host, View& view, const Text& path, TextView text) {
    if (text.empty() || text == kSkipWord) return true;
    if (host.append_line(path, text)) return true;
    view.message(u"Запись в файл : " + path + u"  не удачно");
    return false;
}

}  // namespace kadmar
