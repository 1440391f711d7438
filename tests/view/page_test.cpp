// The page as the program writes it (the browser tests drive it): the hashes its policy allows,
// the data block no text can leave, its texts in both languages.
#include "view/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "inventory/facts_line.h"
#include "inventory/json_read.h"
#include "inventory/sha256.h"

namespace kadmar {
namespace {

TEST(Page, Sha256AndBase64AsTheirStandardsGive) {
    const struct Case {
        std::string text;
        const char* digest;  // Base64
    } cases[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
        {std::string(1000000, 'a'), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="},
    };
    for (const auto& c : cases) {
        const auto d = sha256(c.text);
        EXPECT_EQ(base64(d.data(), d.size()), c.digest) << c.text.size();
    }
    // 55 and 56 bytes sit either side of the one-block padding.
    EXPECT_NE(sha256(std::string(55, 'x')), sha256(std::string(56, 'x')));
    const std::uint8_t two[] = {'a', 'b'};
    EXPECT_EQ(base64(two, 2), "YWI=");
}

TEST(Page, NoTextLeavesTheDataBlock) {
    const struct Case {
        std::string json, escaped;
    } cases[] = {
        {"\"</script><img src=x>\"", "\"\\u003c/script>\\u003cimg src=x>\""},
        {"\"<!--\"", "\"\\u003c!--\""},
        {"\"a\xE2\x80\xA8"
         "b\xE2\x80\xA9\"",
         "\"a\\u2028b\\u2029\""},
        {"\"\xE2\x80\xA6 кириллица\"", "\"\xE2\x80\xA6 кириллица\""},  // other letters kept
    };
    // Each case at every place of an eight-byte word, and straddling the end of the text.
    for (const auto& c : cases)
        for (std::size_t before = 0; before <= 9; ++before)
            for (const std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{11}}) {
                const std::string head(before, 'a'), tail(after, 'z');
                EXPECT_EQ(page_json_escaped(head + c.json + tail), head + c.escaped + tail)
                    << c.json << " after " << before;
            }
}

TEST(Page, ThePolicyAllowsTheStyleAndScriptByTheirHashesAlone) {
    InventoryRecord r;
    r.run = 1;
    r.organization.name = "</script><script>alert(1)</script>";
    r.system.computer_name = "PC-1";
    r.complete = true;
    Page page;
    page.add(r);
    const std::string html = page.html(false);
    auto hash = [](const std::string& text) {
        const auto d = sha256(text);
        return "'sha256-" + base64(d.data(), d.size()) + "'";
    };
    EXPECT_NE(html.find("content=\"default-src 'none'; style-src " + hash(page_style()) +
                        "; script-src " + hash(page_script()) + ";"),
              std::string::npos);
    EXPECT_NE(html.find("<style>" + page_style() + "</style>"), std::string::npos);
    EXPECT_NE(html.find("<script>" + page_script() + "</script>"), std::string::npos);
    EXPECT_EQ(html.find("unsafe-inline"), std::string::npos);
    // Two scripts' ends only: the data block's and the page script's.
    std::size_t ends = 0;
    for (auto at = html.find("</script>"); at != std::string::npos;
         at = html.find("</script>", at + 1))
        ++ends;
    EXPECT_EQ(ends, 2u);
    EXPECT_NE(html.find("\\u003c/script>\\u003cscript>alert(1)"), std::string::npos);
    EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(Page().html(true).find("<html lang=\"ru\">"), std::string::npos);
}

// The page's data block, read back.
std::optional<JsonNode> page_data(const std::string& html) {
    const std::string open = "id=\"inventory-data\">";
    const auto at = html.find(open);
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + open.size();
    return read_json(html.substr(from, html.find("</script>", from) - from));
}

// A run's facts of any shape leave the data block JSON; each software list is held once, and a
// run naming its list by the hash alone gets the list of the last run that held it whole.
TEST(Page, FactsOfAnyShapeKeepTheDataWhole) {
    const std::string list = R"([{"name":"7-Zip","version":"19.00","publisher":null}])";
    const char* facts[] = {
        "not json",
        R"({"software":null,"software_sha256":"abc"})",  // its list never seen: none
        R"({"odd\u000aname":1,"qu\"ote":2,"identity":{"system":{"serial":"S1"}},"software":)"
        "[]}",
        R"({"software_sha256":"x\"</script>","software":[{"name":"<b>"}]})",
    };
    Page page;
    std::size_t run = 0;
    auto add = [&](const std::string& computer, const std::optional<std::string>& f) {
        InventoryRecord r;
        r.run = ++run;
        r.system.computer_name = computer;
        r.complete = true;
        r.facts = f;
        page.add(r);
    };
    for (std::size_t i = 0; i < std::size(facts); ++i) add("PC-" + std::to_string(i), facts[i]);
    // Two machines, one list: whole in the first run of each, then by its hash alone.
    for (const char* pc : {"A", "B"}) {
        add(pc, R"({"software":)" + list + R"(,"software_sha256":"0123abcd"})");
        add(pc, R"({"software":null,"software_sha256":"0123abcd"})");
    }
    // Two users of one machine, each with a list of their own: the one named last is found.
    add("C", R"({"software":[{"name":"mine"}],"software_sha256":"aa"})");
    add("C", R"({"software":[{"name":"theirs"}],"software_sha256":"bb"})");
    add("C", R"({"software":null,"software_sha256":"aa"})");
    const auto data = page_data(page.html(false));
    ASSERT_TRUE(data);
    const JsonNode* software = data->member("software");
    ASSERT_TRUE(software);
    std::vector<std::string> lists;
    for (const auto& [sha, l] : software->members) lists.push_back(sha + " " + json_text(l));
    // The empty list's hash is its text's; the hostile hash is not taken as one.
    std::vector<std::string> expected{
        R"(0123abcd [["7-Zip","19.00",null]])", R"(aa [["mine",null,null]])",
        sha256_hex("[]") + " []", sha256_hex(R"([{"name":"<b>"}])") + R"( [["<b>",null,null]])"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lists, expected);
    std::vector<std::string> shown;
    for (const JsonNode& m : data->member("machines")->items)
        shown.push_back(json_text(*m.member("facts")));
    EXPECT_EQ(
        shown,
        (std::vector<std::string>{
            "null", R"({"software":null})",
            R"({"identity":{"system":{"serial":"S1"}},"software":")" + sha256_hex("[]") + "\"}",
            R"({"software":")" + sha256_hex(R"([{"name":"<b>"}])") + "\"}",
            R"({"software":"0123abcd"})", R"({"software":"0123abcd"})", R"({"software":"aa"})"}));
}

// The texts the page's script shows: {"name":"text",…} with nested groups, as name -> text.
std::map<std::string, std::string> page_texts(const std::string& html) {
    std::map<std::string, std::string> out;
    auto at = html.find("\"texts\":{");
    if (at == std::string::npos) return out;
    at += 9;
    std::string group, name;
    for (std::size_t i = at; i < html.size();) {
        const char c = html[i];
        if (c == '}') {
            if (group.empty()) break;
            group.clear();
            ++i;
        } else if (c == '"') {
            const auto end = html.find('"', i + 1);  // the texts hold no quote
            const std::string word = html.substr(i + 1, end - i - 1);
            i = end + 1;
            if (html[i] == ':') {
                ++i;
                if (html[i] == '{') {
                    group = word;
                    ++i;
                } else {
                    name = group.empty() ? word : group + "." + word;
                }
            } else {
                out[name] = word;
            }
        } else {
            ++i;
        }
    }
    return out;
}

// Every text of the page is in the catalogue with its Russian: a text added to the page alone
// would show in English on a Russian page.
TEST(Page, EveryTextOfThePageHasItsRussian) {
    const auto english = page_texts(Page().html(false)), russian = page_texts(Page().html(true));
    ASSERT_GT(english.size(), 60u);
    EXPECT_NE(english.count("kinds.low_free"), 0u);
    EXPECT_NE(english.count("fields.os"), 0u);
    EXPECT_EQ(english.size(), russian.size());
    for (const auto& [name, text] : russian) {
        const bool cyrillic = text.find('\xD0') != std::string::npos ||
                              text.find('\xD1') != std::string::npos;
        EXPECT_TRUE(cyrillic) << name << ": " << text << " (English: " << english.at(name) << ")";
    }
}

}  // namespace
}  // namespace kadmar
