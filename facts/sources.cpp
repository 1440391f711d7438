/*
 * Keeps named byte strings in a sorted map and carries that map to and from a folder on disk. A
 * lookup can tell bytes that are there from a stored refusal and from a name never put.
 * load_folder fills the map through put and deny, and save_folder writes it out again, a refusal
 * travelling as a file with the denied suffix and the reason as its text.
 */
#include "facts/sources.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kadmar::facts {

const Source& Sources::get(std::string_view name) const {
    // A shared static answers for absent names, so the returned reference stays valid and the
    // lookup adds nothing to the map.
    static const Source missing{std::nullopt, std::string(kNotFound)};
    auto it = map_.find(name);
    return it == map_.end() ? missing : it->second;
}

const std::string* Sources::bytes(std::string_view name) const {
    auto it = map_.find(name);
    if (it == map_.end() || !it->second.bytes) return nullptr;
    return &*it->second.bytes;
}

std::vector<std::string> Sources::children(std::string_view folder) const {
    std::string prefix(folder);
    prefix += '/';
    std::vector<std::string> out;
    // The slash in the prefix keeps "sys/block" from matching "sys/blocks/x". Names with one
    // prefix lie together in the sorted map, so the first that differs ends the walk.
    for (auto it = map_.lower_bound(prefix); it != map_.end(); ++it) {
        std::string_view name = it->first;
        if (name.substr(0, prefix.size()) != prefix) break;
        name.remove_prefix(prefix.size());
        std::string child(name.substr(0, name.find('/')));
        // "sda/size" and "sda/stat" follow each other and both give "sda"; comparing with the last
        // child drops the second.
        if (out.empty() || out.back() != child) out.push_back(std::move(child));
    }
    return out;
}

namespace {

std::string read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

Sources load_folder(const std::filesystem::path& folder) {
    Sources out;
    std::error_code ec;
    // An error in opening or advancing ends the walk and what was gathered so far is returned, so
    // a missing folder gives empty sources. The increment sets ec anew, so a failed file check
    // inside the loop only skips that entry.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::u8string relative = it->path().lexically_relative(folder).generic_u8string();
        std::string name(relative.begin(), relative.end());
        if (name == kExpectedFile) continue;
        std::string bytes = read_whole(it->path());
        // A file named just ".denied" has no name left to refuse and is stored as an ordinary
        // source.
        if (name.size() > kDeniedSuffix.size() && name.ends_with(kDeniedSuffix)) {
            name.resize(name.size() - kDeniedSuffix.size());
            while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
                bytes.pop_back();
            // A refusal without a text gets the usual reason.
            out.deny(std::move(name), bytes.empty() ? std::string(kNeedsRoot) : std::move(bytes));
        } else {
            out.put(std::move(name), std::move(bytes));
        }
    }
    return out;
}

bool save_folder(const Sources& sources, const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& [name, source] : sources.all()) {
        // Names are UTF-8; going through u8string makes the path convert them properly on Windows
        // too, where plain chars would be read in the ANSI code page.
        std::u8string u8name(name.begin(), name.end());
        std::filesystem::path file = folder / std::filesystem::path(u8name);
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return false;
        if (!source.bytes) file += std::string(kDeniedSuffix);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string& text = source.bytes ? *source.bytes : source.why;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    return true;
}

}  // namespace kadmar::facts
