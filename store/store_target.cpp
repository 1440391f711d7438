#include "store/store_target.h"

namespace kadmar {

bool is_postgres_uri(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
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
