#include "facts/linux_files.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cstdio>
#include <set>
#include <utility>

#include "base/civil_date.h"
#include "facts/root_step.h"
#include "facts/smbios.h"

namespace kadmar::facts {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

template <class F>
void each_line(std::string_view bytes, F f) {
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        f(bytes.substr(0, end));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
}

}  // namespace

std::string root_step_value(std::string_view bytes) {
    const std::string value(trimmed(bytes.substr(0, bytes.find('\n'))));
    if (value.size() > 128) return {};
    for (const char c : value)
        if (c < 0x20 || c > 0x7E) return {};
    return value;
}

bool is_whole_disk(std::string_view dev) {
    for (std::string_view skip : {"loop", "ram", "zram", "dm-", "md", "nbd", "sr", "fd", "zd"})
        if (dev.substr(0, skip.size()) == skip) return false;
    return dev.find("boot") == std::string_view::npos && dev.find("rpmb") == std::string_view::npos;
}

std::string sysfs_value(std::string_view bytes) {
    return firmware_text(trimmed(bytes));
}

std::map<std::string, std::string, std::less<>> uevent_values(std::string_view bytes) {
    std::map<std::string, std::string, std::less<>> out;
    each_line(bytes, [&](std::string_view line) {
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return;
        out.emplace(std::string(line.substr(0, eq)), std::string(trimmed(line.substr(eq + 1))));
    });
    return out;
}

std::map<std::string, std::string, std::less<>> udev_properties(std::string_view bytes) {
    std::map<std::string, std::string, std::less<>> out;
    each_line(bytes, [&](std::string_view line) {
        if (line.substr(0, 2) != "E:") return;
        line.remove_prefix(2);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return;
        out.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    });
    return out;
}

std::string udev_unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned v = 0;
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::from_chars(text.data() + i + 2, text.data() + i + 4, v, 16).ptr ==
                text.data() + i + 4) {
            out += static_cast<char>(v);
            i += 3;
        } else {
            out += text[i];
        }
    }
    return firmware_text(out);
}

std::map<std::string, std::string, std::less<>> os_release_values(std::string_view bytes) {
    std::map<std::string, std::string, std::less<>> out;
    each_line(bytes, [&](std::string_view line) {
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0 || line[0] == '#') return;
        std::string_view v = trimmed(line.substr(eq + 1));
        std::string value;
        if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
            const char quote = v.front();
            for (std::size_t i = 1; i < v.size() && v[i] != quote; ++i) {
                if (v[i] == '\\' && i + 1 < v.size()) ++i;  // \" \\ \$ \`
                value += v[i];
            }
        } else {
            value = v;
        }
        out.emplace(std::string(line.substr(0, eq)), firmware_text(value));
    });
    return out;
}

std::optional<std::uint64_t> boot_seconds(std::string_view proc_stat) {
    std::optional<std::uint64_t> out;
    each_line(proc_stat, [&](std::string_view line) {
        if (!line.starts_with("btime ")) return;
        const std::string_view v = trimmed(line.substr(6));
        std::uint64_t s = 0;
        if (!v.empty() &&
            std::from_chars(v.data(), v.data() + v.size(), s).ptr == v.data() + v.size())
            out = s;
    });
    return out;
}

std::string iso_utc(std::uint64_t seconds) {
    const CivilDate date = civil_from_days(static_cast<std::int64_t>(seconds / 86400));
    const std::uint64_t rest = seconds % 86400;
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02llu:%02llu:%02lluZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<unsigned long long>(rest / 3600),
                  static_cast<unsigned long long>(rest / 60 % 60),
                  static_cast<unsigned long long>(rest % 60));
    return text;
}

CpuInfo parse_cpuinfo(std::string_view bytes) {
    CpuInfo out;
    std::uint64_t threads = 0;
    std::set<std::pair<std::string, std::string>> cores;
    std::string physical, core;
    bool topology = false;
    auto flush = [&] {
        if (!core.empty()) cores.emplace(physical, core);
        physical.clear();
        core.clear();
    };
    each_line(bytes, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view key = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (key == "processor") {
            flush();
            ++threads;
        } else if (key == "physical id") {
            physical = value;
        } else if (key == "core id") {
            core = value;
            topology = true;
        } else if (key == "model name" && !out.model) {
            out.model.set(firmware_text(value));
        }
    });
    flush();
    if (threads) out.threads.set(threads);
    // Without core ids (some architectures) the cores cannot be told from the threads.
    if (topology)
        out.cores.set(cores.size());
    else
        out.cores.unknown("not told");
    return out;
}

std::vector<Package> parse_dpkg_status(std::string_view bytes) {
    // A status file has some thousand paragraphs of some twenty fields: only the fields kept are
    // looked at, as views into the bytes.
    std::vector<Package> out;
    std::string_view name, status, version, maintainer, size, arch, multi_arch;
    auto flush = [&] {
        // "install ok installed", "hold ok installed": the third word is the state.
        if (!name.empty() && status.ends_with(" installed")) {
            Package p;
            std::string full = firmware_text(name);
            if (multi_arch == "same" && !arch.empty()) full += ":" + std::string(arch);
            p.name.set(std::move(full));
            if (!version.empty()) p.version.set(firmware_text(version));
            if (!maintainer.empty()) p.publisher.set(firmware_text(maintainer));
            p.install_date.unknown("not recorded");
            std::uint64_t kib = 0;
            if (!size.empty() && std::from_chars(size.data(), size.data() + size.size(), kib).ptr ==
                                     size.data() + size.size())
                p.size_bytes.set(kib * 1024);
            else
                p.size_bytes.unknown("not recorded");
            out.push_back(std::move(p));
        }
        name = status = version = maintainer = size = arch = multi_arch = {};
    };
    each_line(bytes, [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            flush();
            return;
        }
        if (line[0] == ' ' || line[0] == '\t') return;  // a continuation: no field kept has one
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (key == "Package")
            name = value;
        else if (key == "Status")
            status = value;
        else if (key == "Version")
            version = value;
        else if (key == "Maintainer")
            maintainer = value;
        else if (key == "Installed-Size")
            size = value;
        else if (key == "Architecture")
            arch = value;
        else if (key == "Multi-Arch")
            multi_arch = value;
    });
    flush();
    return out;
}

std::vector<Package> parse_rpm_query(std::string_view bytes) {
    std::vector<Package> out;
    each_line(bytes, [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view field[5];
        std::size_t n = 0;
        for (; n < 5 && !line.empty(); ++n) {
            const auto tab = line.find('\t');
            field[n] = line.substr(0, tab);
            line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        }
        if (field[0].empty() || field[0] == "gpg-pubkey") return;
        auto told = [](std::string_view v) { return !v.empty() && v != "(none)"; };
        auto number = [&](std::string_view v) -> std::optional<std::uint64_t> {
            std::uint64_t x = 0;
            if (!told(v) || std::from_chars(v.data(), v.data() + v.size(), x).ptr != v.data() + v.size())
                return std::nullopt;
            return x;
        };
        Package p;
        p.name.set(firmware_text(field[0]));
        if (told(field[1]))
            p.version.set(firmware_text(field[1]));
        else
            p.version.unknown("not recorded");
        if (told(field[2]))
            p.publisher.set(firmware_text(field[2]));
        else
            p.publisher.unknown("not recorded");
        if (const auto t = number(field[3]))
            p.install_date.set(iso_utc(*t));
        else
            p.install_date.unknown("not recorded");
        if (const auto size = number(field[4]))
            p.size_bytes.set(*size);
        else
            p.size_bytes.unknown("not recorded");
        out.push_back(std::move(p));
    });
    std::stable_sort(out.begin(), out.end(), [](const Package& a, const Package& b) {
        return *a.name.value < *b.name.value;
    });
    return out;
}

}  // namespace kadmar::facts
