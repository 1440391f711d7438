/*
 * Writes a LocalTime as ISO 8601 text from zero-padded decimal fields.
 */
#include "sysinfo/clock.h"

#include <cstdlib>

namespace kadmar {
namespace {

Text padded(int value, std::size_t width) {
    Text t = decimal(value);
    while (t.size() < width) t.insert(t.begin(), u'0');
    return t;
}

}  // namespace

Text iso8601(const LocalTime& t) {
    // The sign is written apart, so the division takes the magnitude: -210 gives 3 and 30, hence
    // -03:30.
    const int offset = std::abs(t.utc_offset_minutes);
    return padded(t.year, 4) + u"-" + padded(t.month, 2) + u"-" + padded(t.day, 2) + u"T" +
           padded(t.hour, 2) + u":" + padded(t.minute, 2) + u":" + padded(t.second, 2) +
           (t.utc_offset_minutes < 0 ? u"-" : u"+") + padded(offset / 60, 2) + u":" +
           padded(offset % 60, 2);
}

}  // namespace kadmar
