#include "net/lookup.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace kadmar {
namespace {

// A resolver cannot be given a deadline, so a lookup runs on a detached thread whose result is
// simply not waited for after the time-out. The cap bounds the threads left behind.
constexpr int kMaxLookupThreads = 64;
std::atomic<int> g_lookup_threads{0};

}  // namespace

struct NameLookup::State {
    std::mutex mutex;
    bool done = false;
    std::optional<Ipv4> address;
};

std::shared_ptr<NameLookup> NameLookup::start(const std::string& name, Resolver resolve) {
    if (g_lookup_threads.fetch_add(1) >= kMaxLookupThreads) {
        g_lookup_threads.fetch_sub(1);
        return nullptr;
    }
    auto state = std::make_shared<State>();
    try {
        std::thread([state, name, resolve = std::move(resolve)] {
            const std::optional<Ipv4> a = resolve(name);
            {
                std::lock_guard lock(state->mutex);
                state->address = a;
                state->done = true;
            }
            g_lookup_threads.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        g_lookup_threads.fetch_sub(1);
        return nullptr;
    }
    return std::shared_ptr<NameLookup>(new NameLookup(std::move(state)));
}

std::optional<std::optional<Ipv4>> NameLookup::result() {
    std::lock_guard lock(state_->mutex);
    if (!state_->done) return std::nullopt;
    return state_->address;
}

std::optional<std::string> lookup_name(const Text& text) {
    if (text.empty() || text.size() > 253) return std::nullopt;
    for (const char16_t ch : text)
        if (ch <= u' ' || ch == 0x7f) return std::nullopt;
    return to_utf8(text);
}

}  // namespace kadmar
