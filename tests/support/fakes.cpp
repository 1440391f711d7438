/*
 * Backs the in-memory view and host with maps that tests fill and read directly. Writes through
 * the host or through a lock it grants end in the same append, so both obey the unwritable prefix
 * and leave the same traces in the shared event list.
 */
#include "tests/support/fakes.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kadmar::test {

Text FakeView::text(Control c) const {
    const auto it = texts.find(c);
    return it == texts.end() ? Text() : it->second;
}

int FakeView::value(Control c) const {
    const auto it = values.find(c);
    return it == values.end() ? 0 : it->second;
}

Written FakeHost::append(const Text& path, std::string_view bytes) {
    // A refused write returns before any file, count or event changes.
    if (path.starts_with(unwritable_prefix)) return {false, unwritable_reason};
    files[path] += from_utf8(bytes);
    // Counts newlines, so "a\nb" records 1: an unterminated last line is left out.
    appends.push_back(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
    events.push_back(u"write");
    return {};
}

Written FakeHost::can_append(const Text& path) {
    if (path.starts_with(unwritable_prefix)) return {false, unwritable_reason};
    return {};
}

namespace {
struct FakeLock final : ReportLock {
    FakeLock(FakeHost& host, const Text& path) : host(host), path(path) {
        host.events.push_back(u"lock");
    }
    // Logged on destruction, so "unlock" follows any "write" made through the lock.
    ~FakeLock() override { host.events.push_back(u"unlock"); }
    std::optional<Written> append_and_release(std::string_view bytes) override {
        if (!host.lock_appends) return std::nullopt;
        return host.append(path, bytes);
    }
    // Held by reference: the host must outlive the lock.
    FakeHost& host;
    Text path;
};
}  // namespace

LockResult FakeHost::lock_report(const Text& path, std::chrono::milliseconds wait,
                                 const std::function<void()>& between_tries) {
    lock_waits.push_back(wait);
    if (lock_state != LockResult::State::Held) {
        // Runs once, without sleeping, however long the wait asked for.
        if (between_tries) between_tries();
        return {lock_state, nullptr, u"No locks available"};
    }
    return {lock_state, std::make_unique<FakeLock>(*this, path), {}};
}

Text FakeHost::env(TextView name) {
    auto lower = [](TextView s) {
        Text out(s);
        for (auto& ch : out)
            if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
        return out;
    };
    // Scans because keys keep their case; given both "PATH" and "Path", "PATH" sorts first and
    // wins.
    for (const auto& [k, v] : environment)
        if (lower(k) == lower(name)) return v;
    return {};
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A missing file inserts nothing, so it reads as empty, like an empty one.
    s << in.rdbuf();
    return s.str();
}

std::string utf8(const Text& t) {
    return to_utf8(t);
}
Text u16(const std::string& s) {
    return from_utf8(s);
}

}  // namespace kadmar::test
