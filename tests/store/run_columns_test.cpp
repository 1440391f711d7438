// The lists the store keeps as JSON text (day names, problems) come back as they went in, and a
// text of another shape is refused rather than guessed at.
#include "store/run_columns.h"

#include <gtest/gtest.h>

namespace kadmar::schema {
namespace {

TEST(StoredLists, ComeBackAsTheyWentIn) {
    const std::vector<std::vector<std::string>> lists = {
        {},
        {""},
        {"line 9: \"quoted\" \\ back\tslash\r\n", "\x01\x1f control"},
        {"Понедельник", "пн", "😀 beyond the BMP", "U+2028 \u2028 and U+2029 \u2029"},
    };
    for (const auto& list : lists) {
        std::vector<std::optional<std::string>> expected(list.begin(), list.end());
        EXPECT_EQ(json_strings(json_text(list)), expected) << json_text(list);
    }
    std::array<std::optional<std::string>, 7> days{"Mon", std::nullopt, "Wed"};
    EXPECT_EQ(json_strings(json_text(days)),
              (std::vector<std::optional<std::string>>(days.begin(), days.end())));
    // A pair of \u escapes is one character beyond the BMP; half of one is none.
    EXPECT_EQ(json_strings("[\"\\ud83d\\ude00\",\"\\u0416\",\"\\ud83dx\"]"),
              (std::vector<std::optional<std::string>>{"😀", "Ж", "\uFFFDx"}));
}

TEST(StoredLists, AnotherShapeIsRefused) {
    for (const char* text :
         {"", "{}", "[", "[\"open", "[\"a\" \"b\"]", "[1]", "[\"\\u12\"]", "[\"a\",]"})
        EXPECT_THROW(json_strings(text), StoreError) << text;
}

}  // namespace
}  // namespace kadmar::schema
