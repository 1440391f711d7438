#pragma once
// The corpus of machines: each folder's sources and the facts expected from them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadmar::test {

inline std::filesystem::path machines_folder() {
    return std::filesystem::path(KADMAR_TEST_DATA) / "machines";
}

std::vector<std::string> corpus_machines();

// JSON without the blanks between its tokens, for comparing a pretty file with compact output.
std::string compact_json(std::string_view json);

}  // namespace kadmar::test
