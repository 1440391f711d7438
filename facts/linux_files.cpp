#include "facts/linux_files.h"

#include <charconv>
#include <set>
#include <utility>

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
    std::vector<Package> out;
    std::map<std::string, std::string, std::less<>> fields;
    std::string last;
    auto flush = [&] {
        auto get = [&](std::string_view k) -> const std::string* {
            auto it = fields.find(k);
            return it == fields.end() ? nullptr : &it->second;
        };
        const std::string* status = get("Status");
        const std::string* name = get("Package");
        // "install ok installed", "hold ok installed": the third word is the state.
        if (name && status && status->size() >= 10 &&
            status->compare(status->size() - 10, 10, " installed") == 0) {
            Package p;
            p.name.set(firmware_text(*name));
            if (const auto* arch = get("Architecture");
                arch && get("Multi-Arch") && *get("Multi-Arch") == "same")
                *p.name.value += ":" + *arch;
            if (const auto* v = get("Version")) p.version.set(firmware_text(*v));
            if (const auto* m = get("Maintainer")) p.publisher.set(firmware_text(*m));
            p.install_date.unknown("not recorded");
            std::uint64_t kib = 0;
            if (const auto* s = get("Installed-Size");
                s &&
                std::from_chars(s->data(), s->data() + s->size(), kib).ptr == s->data() + s->size())
                p.size_bytes.set(kib * 1024);
            else
                p.size_bytes.unknown("not recorded");
            out.push_back(std::move(p));
        }
        fields.clear();
        last.clear();
    };
    each_line(bytes, [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            flush();
            return;
        }
        if (line[0] == ' ' || line[0] == '\t') return;  // a continuation: no field we keep has one
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        last = line.substr(0, colon);
        fields[last] = std::string(trimmed(line.substr(colon + 1)));
    });
    flush();
    return out;
}

}  // namespace kadmar::facts
