#pragma once
// The raw bytes the facts are made from, by name: a file's path under the root on Linux
// ("sys/class/dmi/id/sys_vendor"), a name of our own for what a Windows API gives
// ("windows/firmware/RSMB"). Read by the per-OS fetchers, by a replay of a captured folder and
// by the tests from the corpus; the parsers see only this.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadmar::facts {

// What a source gave: its bytes, or why there are none ("needs root").
struct Source {
    std::optional<std::string> bytes;
    std::string why;
};

inline constexpr std::string_view kNeedsRoot = "needs root";
inline constexpr std::string_view kNotFound = "not found";

class Sources {
  public:
    void put(std::string name, std::string bytes) {
        map_[std::move(name)] = {std::move(bytes), {}};
    }
    void deny(std::string name, std::string why) {
        map_[std::move(name)] = {std::nullopt, std::move(why)};
    }
    // The source by name; a name never fetched is "not found".
    const Source& get(std::string_view name) const;
    const std::string* bytes(std::string_view name) const;
    // The names directly below `folder` ("sys/block" gives "sda", "nvme0n1"), sorted, once each.
    std::vector<std::string> children(std::string_view folder) const;
    const std::map<std::string, Source, std::less<>>& all() const { return map_; }
    bool empty() const { return map_.empty(); }

  private:
    std::map<std::string, Source, std::less<>> map_;
};

// A folder written by a capture or kept in the corpus: every regular file by its path under
// the folder ('/' between names); a file NAME.denied stands for NAME unreadable, with the
// reason as its text. facts.json, the facts expected, is not a source.
Sources load_folder(const std::filesystem::path& folder);
// The sources as such a folder (created as needed).
bool save_folder(const Sources& sources, const std::filesystem::path& folder);

inline constexpr std::string_view kDeniedSuffix = ".denied";
inline constexpr std::string_view kExpectedFile = "facts.json";

}  // namespace kadmar::facts
