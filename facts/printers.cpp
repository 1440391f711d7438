#include "facts/printers.h"

#include "base/text.h"

namespace kadmar::facts {

namespace {

void escaped(std::string& out, std::string_view v) {
    for (const char c : v) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
}

std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            out.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            out.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

// Well-formed UTF-8 whatever the print system gave.
std::string utf8(const std::string& v) {
    return to_utf8(from_utf8(v));
}

void text(TextFact& into, const std::string& v) {
    if (v.empty())
        into.unknown("not told");
    else
        into.set(utf8(v));
}

}  // namespace

std::string without_credentials(std::string_view uri) {
    const auto scheme = uri.find("://");
    if (scheme == std::string_view::npos) return std::string(uri);
    const auto authority = scheme + 3;
    const auto end = std::min(uri.find_first_of("/?#", authority), uri.size());
    const auto at = uri.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < authority) return std::string(uri);
    return std::string(uri.substr(0, authority)) + std::string(uri.substr(at + 1));
}

std::string printer_line(std::string_view name, bool is_default, std::string_view driver,
                         std::string_view port) {
    std::string out;
    escaped(out, name);
    out += is_default ? "\t1\t" : "\t0\t";
    escaped(out, driver);
    out += '\t';
    escaped(out, without_credentials(port));
    out += '\n';
    return out;
}

Fact<std::vector<Printer>> parse_printers(const Source& source) {
    Fact<std::vector<Printer>> out;
    if (!source.bytes) {
        out.unknown(source.why);
        return out;
    }
    std::vector<Printer> printers;
    const std::string_view all = *source.bytes;
    for (std::size_t at = 0; at < all.size();) {
        const auto end = std::min(all.find('\n', at), all.size());
        const auto f = fields(all.substr(at, end - at));
        at = end + 1;
        if (f[0].empty()) continue;
        Printer p;
        p.name.set(utf8(f[0]));
        if (f.size() > 1 && (f[1] == "0" || f[1] == "1"))
            p.is_default.set(f[1] == "1");
        else
            p.is_default.unknown("not told");
        text(p.driver, f.size() > 2 ? f[2] : std::string());
        text(p.port, f.size() > 3 ? without_credentials(f[3]) : std::string());
        printers.push_back(std::move(p));
    }
    out.set(std::move(printers));
    return out;
}

}  // namespace kadmar::facts
