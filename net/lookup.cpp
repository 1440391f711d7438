#include "net/lookup.h"

#include <atomic>

namespace kadmar {
namespace {

// A resolver cannot be given a deadline, so a lookup's worker is simply not waited for after
// the time-out. The cap bounds the workers that lookups leave behind, so a scan of names with a
// resolver that hangs leaves room for the run's other queries.
constexpr int kMaxLookups = 64;
std::atomic<int> g_lookups{0};

}  // namespace

std::shared_ptr<NameLookup> NameLookup::start(const std::string& name, Resolver resolve) {
    if (g_lookups.fetch_add(1) >= kMaxLookups) {
        g_lookups.fetch_sub(1);
        return nullptr;
    }
    auto p = Pending<std::optional<Ipv4>>::start([name, resolve = std::move(resolve)] {
        const std::optional<Ipv4> a = resolve(name);
        g_lookups.fetch_sub(1);
        return a;
    });
    if (!p) {
        g_lookups.fetch_sub(1);
        return nullptr;
    }
    return std::shared_ptr<NameLookup>(new NameLookup(std::move(*p)));
}

std::optional<std::string> lookup_name(const Text& text) {
    if (text.empty() || text.size() > 253) return std::nullopt;
    for (const char16_t ch : text)
        if (ch <= u' ' || ch == 0x7f) return std::nullopt;
    return to_utf8(text);
}

}  // namespace kadmar
