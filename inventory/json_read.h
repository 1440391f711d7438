#pragma once
// JSON text read into a tree, for taking apart what another run wrote (a facts line). Members
// keep their order; a number keeps its text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadmar {

struct JsonNode {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;  // a string's UTF-8 text, a number's digits, "true" or "false"
    std::vector<JsonNode> items;
    std::vector<std::pair<std::string, JsonNode>> members;

    // The member of that name; nothing when there is none or this is no object.
    const JsonNode* member(std::string_view name) const;
};

// The value the text holds, whole; nothing when it is no JSON or nested beyond a bound.
std::optional<JsonNode> read_json(std::string_view text);

// The value as JSON text.
std::string json_text(const JsonNode& node);

}  // namespace kadmar
