/*
 * Turns a report's OS text, with the facts' JSON where given, into a Windows name followed by its
 * version figures. The overload taking text parses the version, lets the facts correct the build
 * and supply release and product name, then calls the other overload. That one picks the server or
 * the client table and looks the version up in it. Text of another form, or a version that no row
 * covers, gives nullopt.
 */
#include "inventory/windows_name.h"

#include <charconv>

#include "inventory/json_read.h"

namespace kadmar {
namespace {

struct Release {
    std::int64_t major, minor, build;  // the first build of the release
    const char* name;
    const char* release;  // "" where it has none
};

// In order of version, then build: a build takes the last release at or below it of its
// major.minor, so a later cumulative update's build still names its release.
constexpr Release kClient[] = {
    {5, 0, 0, "Windows 2000", ""},        {5, 1, 0, "Windows XP", ""},
    {5, 2, 0, "Windows XP x64", ""},      {6, 0, 6000, "Windows Vista", ""},
    {6, 0, 6001, "Windows Vista", "SP1"}, {6, 0, 6002, "Windows Vista", "SP2"},
    {6, 1, 7600, "Windows 7", ""},        {6, 1, 7601, "Windows 7", "SP1"},
    {6, 2, 9200, "Windows 8", ""},        {6, 3, 9600, "Windows 8.1", ""},
    {10, 0, 10240, "Windows 10", "1507"}, {10, 0, 10586, "Windows 10", "1511"},
    {10, 0, 14393, "Windows 10", "1607"}, {10, 0, 15063, "Windows 10", "1703"},
    {10, 0, 16299, "Windows 10", "1709"}, {10, 0, 17134, "Windows 10", "1803"},
    {10, 0, 17763, "Windows 10", "1809"}, {10, 0, 18362, "Windows 10", "1903"},
    {10, 0, 18363, "Windows 10", "1909"}, {10, 0, 19041, "Windows 10", "2004"},
    {10, 0, 19042, "Windows 10", "20H2"}, {10, 0, 19043, "Windows 10", "21H1"},
    {10, 0, 19044, "Windows 10", "21H2"}, {10, 0, 19045, "Windows 10", "22H2"},
    {10, 0, 22000, "Windows 11", "21H2"}, {10, 0, 22621, "Windows 11", "22H2"},
    {10, 0, 22631, "Windows 11", "23H2"}, {10, 0, 26100, "Windows 11", "24H2"},
    {10, 0, 26200, "Windows 11", "25H2"},
};
// Needs the same order as kClient, since release_of relies on it for both.
constexpr Release kServer[] = {
    {5, 2, 0, "Windows Server 2003", ""},          {6, 0, 6001, "Windows Server 2008", ""},
    {6, 0, 6002, "Windows Server 2008", "SP2"},    {6, 1, 7600, "Windows Server 2008 R2", ""},
    {6, 1, 7601, "Windows Server 2008 R2", "SP1"}, {6, 2, 9200, "Windows Server 2012", ""},
    {6, 3, 9600, "Windows Server 2012 R2", ""},    {10, 0, 14393, "Windows Server 2016", ""},
    {10, 0, 17763, "Windows Server 2019", ""},     {10, 0, 20348, "Windows Server 2022", ""},
    {10, 0, 26100, "Windows Server 2025", ""},
};

// Goes through the whole table and keeps the last match, so 10.0.22635 in the client table ends on
// the row of 22631, "23H2". Gives nullptr when no row has the same major.minor or the build is
// below the first of them. The result points into the table, which outlives every call.
template <std::size_t N>
const Release* release_of(const Release (&table)[N], const WindowsVersion& v) {
    const Release* found = nullptr;
    for (const Release& r : table)
        if (r.major == v.major && r.minor == v.minor && r.build <= v.build) found = &r;
    return found;
}

// Takes the digits off the front of s and leaves the rest for the caller. A minus sign, an
// overflow or no digit at all gives nullopt and leaves s as it was.
std::optional<std::int64_t> number(std::string_view& s) {
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || n < 0) return std::nullopt;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return n;
}

// Accepts a null object, and treats a missing, non-string or empty member alike as nullptr. The
// result points into the node, so the node must outlive it.
const std::string* text_member(const JsonNode* object, std::string_view name) {
    const JsonNode* m = object ? object->member(name) : nullptr;
    return m && m->kind == JsonNode::Kind::String && !m->text.empty() ? &m->text : nullptr;
}

}  // namespace

// Goes through "Windows NT 6.1 (Build 7601)" piece by piece, each step taking off what it matched:
// 6, the dot, 1, " (Build ", 7601. What is left must be exactly ")", so text with anything after
// it is refused.
std::optional<WindowsVersion> windows_version_of_report(std::string_view os) {
    constexpr std::string_view word = "Windows NT ", build = " (Build ";
    if (!os.starts_with(word)) return std::nullopt;
    os.remove_prefix(word.size());
    WindowsVersion v;
    const auto major = number(os);
    if (!major || !os.starts_with('.')) return std::nullopt;
    os.remove_prefix(1);
    const auto minor = number(os);
    if (!minor || !os.starts_with(build)) return std::nullopt;
    os.remove_prefix(build.size());
    const auto b = number(os);
    if (!b || os != ")") return std::nullopt;
    return WindowsVersion{*major, *minor, *b};
}

std::optional<std::string> windows_name(const WindowsVersion& v, const WindowsFacts& facts) {
    // Clients and servers share builds, so only the product name tells them apart: 10.0.17763 is
    // Windows Server 2019 with "Server" in it, and Windows 10 1809 without.
    const bool server =
        facts.product_name && facts.product_name->find("Server") != std::string::npos;
    const Release* r = server ? release_of(kServer, v) : nullptr;
    // A server whose version the server table lacks is looked up among the clients: 5.0 is listed
    // only there and gives "Windows 2000".
    if (!r) r = release_of(kClient, v);
    if (!r) return std::nullopt;
    // The facts' release counts only from major version 10 on; older versions keep the service
    // pack of their row.
    std::string name = r->name;
    // The release the machine says wins over the table's: an Insider build or one newer than
    // the table names itself.
    const std::string release = facts.release && v.major >= 10 ? *facts.release : r->release;
    // An empty release adds no space either: 6.1.7600 gives "Windows 7 (6.1.7600)", 6.1.7601 gives
    // "Windows 7 SP1 (6.1.7601)".
    if (!release.empty()) name += " " + release;
    name += " (" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
            std::to_string(v.build) + ")";
    return name;
}

std::optional<std::string> windows_name(std::string_view report_os,
                                        std::optional<std::string_view> facts_json) {
    // The report's text must parse first: facts alone, even with a build, give no name.
    auto v = windows_version_of_report(report_os);
    if (!v) return std::nullopt;
    WindowsFacts facts;
    // os and the texts found through it point into node, so node has to stay alive to the end of
    // the lookups.
    const auto node = facts_json ? read_json(*facts_json) : std::nullopt;
    const JsonNode* os = node ? node->member("os") : nullptr;
    if (os && os->kind == JsonNode::Kind::Object) {
        if (const auto* release = text_member(os, "version"))
            // CurrentVersion ("6.1") stands in for the release before Windows 10: not one.
            if (release->find('.') == std::string::npos) facts.release = *release;
        if (const auto* name = text_member(os, "name")) facts.product_name = *name;
        if (const auto* build = text_member(os, "build")) {
            std::string_view b = *build;
            // A revision after the build is accepted and dropped: "7601.24545" gives 7601. With
            // anything else after the digits the report's own build stays.
            if (const auto n = number(b); n && (b.empty() || b.starts_with('.'))) {
                // A facts build of 7601 replaces the build alone and keeps the report's
                // major.minor, while 19045 turns a reported 6.2.9200 into 10.0.19045.
                v->build = *n;
                // Every build from 10240 on is NT 10.0, whatever version a compatibility
                // shim told the report.
                if (*n >= 10240) *v = {10, 0, *n};
            }
        }
    }
    return windows_name(*v, facts);
}

}  // namespace kadmar
