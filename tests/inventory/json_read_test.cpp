// JSON written by another run read back: what it holds, and what is refused.
#include "inventory/json_read.h"

#include <gtest/gtest.h>

namespace kadmar {
namespace {

TEST(JsonRead, GivesBackWhatWasWritten) {
    const struct {
        const char* in;
        const char* out;  // json_text of what was read
    } cases[] = {
        {R"( {"a" : [1, -2.5e3, true, false, null], "b":{}} )",
         R"({"a":[1,-2.5e3,true,false,null],"b":{}})"},
        // Escapes read; written again as the one writer escapes.
        {R"(["\"\\\/\b\f\n\r\t\u0001\u00e9\u0416"])",
         "[\"\\\"\\\\/\\u0008\\u000c\\n\\r\\t\\u0001é\u0416\"]"},
        {R"(["\ud83d\ude00", "\udc00"])", "[\"\U0001F600\",\"\uFFFD\"]"},
        // Members keep their order, a name said twice both times.
        {R"({"z":1,"a":2,"z":3})", R"({"z":1,"a":2,"z":3})"},
    };
    for (const auto& c : cases) {
        const auto node = read_json(c.in);
        ASSERT_TRUE(node) << c.in;
        EXPECT_EQ(json_text(*node), c.out) << c.in;
    }
    EXPECT_EQ(read_json(R"({"s":"x","n":7})")->member("s")->text, "x");
    EXPECT_EQ(read_json(R"({"s":"x"})")->member("n"), nullptr);
}

TEST(JsonRead, RefusesWhatIsNoJson) {
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    for (const std::string& bad : std::vector<std::string>{
             "", "{", "[1,]", R"({"a"})", R"({"a":1,})", "\"open", "1.2.3", "-", "\"tab\there\"",
             R"("\x")", R"("\u12")", "nul", "[1] 2", "{a:1}", deep})
        EXPECT_FALSE(read_json(bad)) << bad;
}

}  // namespace
}  // namespace kadmar
