#include "store/store_target.h"

namespace kadmar {

bool is_postgres_uri(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

bool names_password(std::string_view uri) {
    if (!is_postgres_uri(uri)) return false;
    const auto start = uri.find("://") + 3;
    const auto at = uri.find('@', start);
    const auto end = uri.find_first_of("/?", start);
    if (at != std::string_view::npos && (end == std::string_view::npos || at < end) &&
        uri.substr(start, at - start).find(':') != std::string_view::npos)
        return true;
    const auto q = uri.find('?');
    if (q == std::string_view::npos) return false;
    for (auto p = uri.find("password=", q); p != std::string_view::npos;
         p = uri.find("password=", p + 1))
        if (uri[p - 1] == '?' || uri[p - 1] == '&') return true;
    return false;
}

std::string without_password(const std::string& uri) {
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos) return uri;
    const auto start = scheme + 3;
    const auto at = uri.find('@', start);
    const auto slash = uri.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) {
        // A password may still come as a parameter.
        const auto q = uri.find('?', start);
        return q == std::string::npos ? uri : uri.substr(0, q) + "?…";
    }
    const auto colon = uri.find(':', start);
    std::string out = uri;
    if (colon != std::string::npos && colon < at)
        out = uri.substr(0, colon) + ":…" + uri.substr(at);
    const auto q = out.find('?');
    return q == std::string::npos ? out : out.substr(0, q) + "?…";
}

bool is_sqlite_header(std::string_view first_bytes) {
    return first_bytes.starts_with(kSqliteHeader);
}

}  // namespace kadmar
