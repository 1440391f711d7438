#include "net/maker_register.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "base/civil_date.h"

namespace kadmar {
namespace {

// The first three fields of the CSV record at `at` (quotes as RFC 4180 gives them; a quoted
// field may hold line ends); `at` moves past the record's line end.
std::vector<std::string> csv_record(std::string_view csv, std::size_t& at) {
    std::vector<std::string> fields;
    while (at < csv.size()) {
        std::string field;
        if (csv[at] == '"') {
            ++at;
            while (at < csv.size()) {
                const auto quote = csv.find('"', at);
                if (quote == std::string_view::npos) {
                    field.append(csv.substr(at));
                    at = csv.size();
                    break;
                }
                field.append(csv.substr(at, quote - at));
                at = quote + 1;
                if (at < csv.size() && csv[at] == '"') {
                    field += '"';
                    ++at;
                } else {
                    break;
                }
            }
        }
        const auto end = csv.find_first_of(",\n", at);
        const auto stop = end == std::string_view::npos ? csv.size() : end;
        field.append(csv.substr(at, stop - at));
        if (!field.empty() && field.back() == '\r') field.pop_back();
        if (fields.size() < 3) fields.push_back(std::move(field));
        at = stop + 1;
        if (end == std::string_view::npos || csv[end] == '\n') break;
    }
    return fields;
}

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    s.erase(0, first);
    s.erase(s.find_last_not_of(" \t") + 1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void MakerRegister::add_csv(std::string_view csv) {
    std::unordered_map<std::string, std::uint32_t> known;
    for (std::uint32_t i = 0; i < names.size(); ++i) known.emplace(names[i], i);
    std::size_t at = 0;
    csv_record(csv, at);  // the heading
    while (at < csv.size()) {
        const auto f = csv_record(csv, at);
        if (f.size() < 3) continue;
        const std::string& block = f[1];
        const unsigned bits = static_cast<unsigned>(block.size()) * 4;
        if (bits != 24 && bits != 28 && bits != 36) continue;
        std::uint64_t value = 0;
        bool ok = true;
        for (const char c : block) {
            const int d = hex_digit(c);
            ok = ok && d >= 0;
            value = value << 4 | static_cast<std::uint64_t>(d < 0 ? 0 : d);
        }
        std::string name = trimmed(f[2]);
        if (!ok || name.empty()) continue;
        auto [it, added] = known.emplace(name, static_cast<std::uint32_t>(names.size()));
        if (added) {
            if (names.size() >= kMakerNamesMax) return;
            names.push_back(std::move(name));
        }
        entries.push_back((value << (36 - bits)) << 28 | std::uint64_t{bits} << 20 | it->second);
    }
}

void MakerRegister::finish() {
    // By block (first bits, then length), the first added first: the stable order keeps it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](MakerEntry a, MakerEntry b) { return a >> 20 < b >> 20; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](MakerEntry a, MakerEntry b) { return a >> 20 == b >> 20; }),
                  entries.end());
}

std::optional<std::uint64_t> mac_bits(std::string_view mac) {
    if (mac.size() != 17) return std::nullopt;
    std::uint64_t v = 0;
    for (int k = 0; k < 6; ++k) {
        const int hi = hex_digit(mac[k * 3]), lo = hex_digit(mac[k * 3 + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        if (k < 5 && mac[k * 3 + 2] != ':' && mac[k * 3 + 2] != '-') return std::nullopt;
        v = v << 8 | static_cast<std::uint64_t>(hi * 16 + lo);
    }
    return v;
}

std::optional<std::uint32_t> find_maker(std::span<const MakerEntry> entries, std::uint64_t mac) {
    if ((mac >> 40) & 0x03) return std::nullopt;  // locally administered, or a group
    const std::uint64_t top = mac >> 12;          // the first 36 bits
    for (const unsigned bits : {36u, 28u, 24u}) {
        const std::uint64_t key = (top >> (36 - bits)) << (36 - bits);
        const std::uint64_t block = key << 8 | bits;  // an entry >> 20
        const auto it = std::lower_bound(entries.begin(), entries.end(), block,
                                         [](MakerEntry e, std::uint64_t b) { return e >> 20 < b; });
        if (it != entries.end() && *it >> 20 == block)
            return static_cast<std::uint32_t>(*it & (kMakerNamesMax - 1));
    }
    return std::nullopt;
}

std::optional<std::string> maker_of(const MakerRegister& r, std::string_view mac) {
    const auto bits = mac_bits(mac);
    if (!bits) return std::nullopt;
    const auto index = find_maker(r.entries, *bits);
    if (!index || *index >= r.names.size()) return std::nullopt;
    return r.names[*index];
}

std::optional<std::string> register_date(std::string_view lastupdate) {
    long long seconds = 0;
    std::size_t i = 0, digits = 0;
    while (i < lastupdate.size() && (lastupdate[i] == ' ' || lastupdate[i] == '\t')) ++i;
    for (; i < lastupdate.size() && lastupdate[i] >= '0' && lastupdate[i] <= '9'; ++i) {
        if (++digits > 12) return std::nullopt;
        seconds = seconds * 10 + (lastupdate[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    const CivilDate date = civil_from_days(seconds / 86400);
    char out[64];
    std::snprintf(out, sizeof out, "%04lld-%02u-%02u", static_cast<long long>(date.year),
                  date.month, date.day);
    return std::string(out);
}

}  // namespace kadmar
