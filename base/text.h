#pragma once
// Text as the program holds it: UTF-16, like the Windows and Qt string types. Lengths and
// underscore counts are counted in UTF-16 units, which equals characters for every label.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kadmar {

using Text = std::u16string;
using TextView = std::u16string_view;

// UTF-8 <-> UTF-16 without any locale. Malformed input becomes U+FFFD.
Text from_utf8(std::string_view utf8);
std::string to_utf8(TextView text);
// The same, but a byte of no well-formed sequence is kept as the lone surrogate U+DC00 + byte
// and written back as that byte, so any byte string comes back as it went in (a Linux path).
Text from_utf8_escaped(std::string_view bytes);
std::string to_utf8_escaped(TextView text);

// The part before the first NUL; empty when there is no NUL at all.
Text FUN_Trim_Null(TextView text);

// label + (30 - length of pad basis) underscores + value; aligned_pad() is that count.
std::size_t aligned_pad(TextView pad_basis);
Text aligned_line(TextView label, TextView pad_basis, TextView value);
inline Text aligned_line(TextView label, TextView value) {
    return aligned_line(label, label, value);
}

Text trim_blanks(TextView text);  // leading and trailing U+0020 only

Text decimal(std::int64_t value);
Text decimal(std::uint64_t value);
inline Text decimal(int value) {
    return decimal(static_cast<std::int64_t>(value));
}
inline Text decimal(unsigned value) {
    return decimal(static_cast<std::uint64_t>(value));
}

// Digits of `value` grouped in threes from the right with `separator` between groups.
Text grouped(std::uint64_t value, TextView separator);

// Sizes of the digit groups from the right, as Windows writes them: "3;2;0" is {3, 2, 0}. A
// final 0 repeats the size before it; without it the digits left of the last group stay
// together ({3} gives 1234567,890). Empty, or a first size of 0, groups nothing.
using DigitGrouping = std::vector<int>;
inline const DigitGrouping kGroupsOfThree = {3, 0};

Text grouped(std::uint64_t value, TextView separator, const DigitGrouping& sizes);

// A Windows grouping text ("3;2;0"); what is not a list of sizes from 0 to 9 gives threes.
DigitGrouping grouping_from_windows(TextView pattern);
// C's grouping bytes (nl_langinfo GROUPING, "\3\2"): the last size repeats unless CHAR_MAX
// ends the list; no bytes group nothing.
DigitGrouping grouping_from_c(std::string_view sizes);

}  // namespace kadmar
