#include <gtest/gtest.h>

#include "base/host.h"

namespace kadmar {
namespace {

// The report's bytes are Windows-1251 on both platforms (Wine runs in the Russian locale).
TEST(Ansi, Windows1251BytesAndQuestionMarkForWhatTheCodePageLacks) {
    struct Case {
        Text text;
        std::string bytes;
    } cases[] = {
        {u"", ""},
        {u"abc 123", "abc 123"},
        {u"ИНН: Ёё", "\xC8\xCD\xCD: \xA8\xB8"},
        {u"Сведения", "\xD1\xE2\xE5\xE4\xE5\xED\xE8\xFF"},
        {u"№", "\xB9"},
        {u"a\u4E2Db", "a?b"},             // CJK: not in the code page
        {u"x\U0001F600y", "x?y"},         // a surrogate pair is one character
        {u"\u20AC", "\x88"},              // the euro sign is in 1251
        {u"caf\u00E9 \u00DF", "caf? ?"},  // no look-alike stands in for a missing letter
    };
    for (const auto& c : cases) EXPECT_EQ(to_ansi(c.text), c.bytes);
}

}  // namespace
}  // namespace kadmar
