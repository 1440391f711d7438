#include "start/facts_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "base/messages.h"
#include "base/version.h"
#include "facts/assemble.h"
#include "facts/capture.h"
#include "facts/facts_json.h"
#include "facts/fetch.h"
#include "facts/volumes.h"
#include "inventory/json.h"
#include "read/facts_join.h"
#include "start/names_run.h"
#include "sysinfo/clock.h"
#include "sysinfo/drives.h"
#include "sysinfo/identity.h"

namespace kadmar {

std::string facts_line(const FactsLineParts& parts, std::optional<std::uint64_t> offset,
                       std::string_view report_bytes) {
    const std::string digest = sha256_hex(report_bytes);
    std::string out;
    {
        JsonWriter w(out);
        JsonObject line(w);
        line.key("format").number(kFactsFormat);
        {
            JsonObject report(line.key("report"));
            report.field("offset", offset);
            report.key("length").number(static_cast<std::uint64_t>(report_bytes.size()));
            report.key("sha256").string(digest);
        }
        line.field("time", parts.time);
        line.field("computer", parts.computer);
        if (parts.user) {
            JsonObject user(line.key("user"));
            user.field("name", parts.user->name);
            user.field("domain", parts.user->domain);
        }
        line.key("facts").put(parts.facts);
    }
    out += '\n';
    return out;
}

namespace {

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "<sha256>\t<facts file>" lines, or "<sha256>\tstamp <stamp>\t<facts file>" where the
// package databases' state was told; the newest first, at most this many.
constexpr std::size_t kCachedFiles = 64;
constexpr std::string_view kStampMark = "stamp ";

struct CacheLine {
    std::string hash, stamp, file;
};

std::vector<CacheLine> cache_lines(const std::string& cached) {
    std::vector<CacheLine> out;
    for (std::size_t at = 0; at < cached.size();) {
        const auto end = std::min(cached.find('\n', at), cached.size());
        const std::string line = cached.substr(at, end - at);
        at = end + 1;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        CacheLine c{line.substr(0, tab), {}, line.substr(tab + 1)};
        if (c.file.starts_with(kStampMark)) {
            const auto second = c.file.find('\t');
            if (second == std::string::npos) continue;
            c.stamp = c.file.substr(kStampMark.size(), second - kStampMark.size());
            c.file.erase(0, second + 1);
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The stamp a cache line keeps: the program's version too, since another version may make
// another list of the same database.
std::string versioned(const std::optional<std::string>& stamp) {
    return stamp ? to_utf8(Text(kVersion)) + " " + *stamp : std::string();
}

// The volumes from the same reading the report's drive lines come from.
std::vector<facts::VolumeReading> volume_readings(const std::vector<DriveFacts>& drives) {
    std::vector<facts::VolumeReading> out;
    for (const DriveFacts& d : drives) {
        facts::VolumeReading v;
        // Windows gives the letter alone ("C"); elsewhere it is the mount point.
        const bool letter = d.letter && d.letter->size() == 1 && (*d.letter)[0] >= u'A' &&
                            (*d.letter)[0] <= u'Z';
        if (d.letter) v.mount = to_utf8(*d.letter) + (letter ? ":" : "");
        if (d.file_system) v.file_system = to_utf8(*d.file_system);
        if (d.volume_name) v.label = to_utf8(*d.volume_name);
        if (d.serial) v.serial = static_cast<std::uint32_t>(*d.serial);
        v.total_bytes = d.total_bytes;
        v.free_bytes = d.free_bytes;
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace

Text software_cache_file(Host& host) {
    const char16_t sep = host.path_separator();
    Text base = sep == u'\\' ? host.env(u"LOCALAPPDATA") : host.env(u"XDG_CACHE_HOME");
    if (base.empty() && sep != u'\\' && !host.env(u"HOME").empty())
        base = host.env(u"HOME") + u"/.cache";
    if (base.empty()) return {};
    return base + sep + u"kadmar" + sep + u"software-lists";
}

FactsOptions with_cache(FactsOptions options) {
    if (options.software) options.software_cache = software_cache_file(system_host());
    return options;
}

std::optional<std::string> unchanged_software(const Text& cache_file, const Text& facts_path,
                                              const std::optional<std::string>& stamp) {
    if (!stamp || cache_file.empty() || facts_path.empty()) return std::nullopt;
    const std::string key = to_utf8(facts_path);
    for (const CacheLine& c : cache_lines(read_text(std::filesystem::path(cache_file))))
        if (c.file == key) {
            if (c.stamp == versioned(stamp) && c.hash.size() == 64) return c.hash;
            return std::nullopt;
        }
    return std::nullopt;
}

SoftwareCache facts_against_cache(facts::MachineFacts facts, const Text& cache_file,
                                  const Text& facts_path, const std::optional<std::string>& stamp) {
    if (!facts.software.value || cache_file.empty() || facts_path.empty())
        return {facts::facts_json(facts), nullptr};
    const std::string hash = sha256_hex(facts::software_list_json(facts));
    facts.software_sha256.set(hash);
    const std::string key = to_utf8(facts_path);
    std::vector<std::string> kept;  // the other files' lines
    bool same = false, same_stamp = false;
    for (const CacheLine& c : cache_lines(read_text(std::filesystem::path(cache_file)))) {
        if (c.file == key) {
            same = c.hash == hash;
            same_stamp = c.stamp == versioned(stamp);
        } else if (kept.size() + 1 < kCachedFiles) {
            kept.push_back(c.hash + "\t" +
                           (c.stamp.empty() ? "" : std::string(kStampMark) + c.stamp + "\t") +
                           c.file);
        }
    }
    if (same) facts.software.unknown(facts::kSoftwareLastWritten);
    const std::string line =
        hash + "\t" + (stamp ? std::string(kStampMark) + versioned(stamp) + "\t" : "") + key;
    // The same list under a new stamp: the cache learns the stamp, the file gets the hash.
    auto update = [cache_file, line, kept = std::move(kept)] {
        const std::filesystem::path file(cache_file);
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::filesystem::path temporary = file;
        temporary += ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << line << '\n';
            for (const std::string& k : kept) out << k << '\n';
            if (!out) return;
        }
        std::filesystem::rename(temporary, file, ec);
    };
    return {facts::facts_json(facts), same && same_stamp ? nullptr : std::function<void()>(update)};
}

RunFacts gather_run_facts(const FactsOptions& options, const Text& facts_path,
                          const std::vector<DriveFacts>& drives,
                          const std::function<void(const Text&)>& say) {
    facts::FactsWanted wanted{.software = options.software};
    // A list this user wrote to this file from the package databases as they still are is not
    // read and made again (a capture keeps the sources whole).
    std::optional<std::string> stamp;
    if (options.software && !options.capture) {
        stamp = facts::software_stamp("/");
        wanted.software_unchanged = unchanged_software(options.software_cache, facts_path, stamp);
    }
    FactsLineParts parts;
    facts::Sources sources = facts::fetch_sources("/", wanted);
    facts::put_volumes(sources, volume_readings(drives));
    SoftwareCache cached = facts_against_cache(facts::make_facts(sources, wanted),
                                               options.software_cache, facts_path, stamp);
    parts.facts = std::move(cached.facts);
    if (options.capture &&
        !facts::write_capture(sources, std::filesystem::path(*options.capture), options.unmasked,
                              wanted) &&
        say)
        say(fill(tr(u"kadmar: the capture could not be written to %1"), {*options.capture}));
    if (const auto now = read_local_time()) parts.time = to_utf8(iso8601(*now));
    if (const auto name = read_computer_name()) parts.computer = to_utf8(*name);
    if (options.user) parts.user = facts::read_user();
    RunFacts out;
    out.object = parts.facts;
    out.written = std::move(cached.update);
    auto shared = std::make_shared<FactsLineParts>(std::move(parts));
    out.line = [shared](std::optional<std::uint64_t> offset, std::string_view bytes) {
        return facts_line(*shared, offset, bytes);
    };
    out.add_hosts = [shared](const std::string& hosts) {
        shared->facts = with_hosts(shared->facts, hosts);
    };
    return out;
}

}  // namespace kadmar
