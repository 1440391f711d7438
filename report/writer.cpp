#include "report/writer.h"

#include <algorithm>

#include "base/messages.h"

namespace kadmar {

Written FUN_Write_Line(Host& host, View& view, const Text& path, TextView text) {
    if (skipped(text)) return {};
    Written w = host.append_line(path, text);
    if (!w) view.message(u"Запись в файл : " + path + u"  не удачно");
    return w;
}

Text without_controls(TextView text) {
    Text out(text);
    for (char16_t& ch : out)
        if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) ch = u'?';
    return out;
}

void Report::take_lock() {
    lock_tried_ = true;
    LockResult got = host_.lock_report(path_, lock_wait_, [this] { view_.repaint(); });
    const auto ms = lock_wait_.count();
    const Text waited =
        ms % 1000 == 0 ? fill(tr(u"%1 s"), {decimal(static_cast<std::int64_t>(ms / 1000))})
                       : fill(tr(u"%1 ms"), {decimal(static_cast<std::int64_t>(ms))});
    switch (got.state) {
        case LockResult::State::Held:
            lock_ = std::move(got.lock);
            break;
        case LockResult::State::TimedOut:
            host_.note(fill(
                tr(u"kadmar: %1 still locked by another run after %2; writing without the lock"),
                {path_, waited}));
            break;
        case LockResult::State::Unlockable:
            host_.note(fill(tr(u"kadmar: %1 cannot be locked (%2); writing without the lock"),
                            {path_, got.reason}));
            break;
        case LockResult::State::NoFile:
            break;  // every line fails with its own message
    }
}

void Report::write(TextView line) {
    if (skipped(line)) return;
    if (!lock_tried_) take_lock();
    const Written w = FUN_Write_Line(host_, view_, path_, line);
    if (w) return;
    ++failed_lines_;
    if (std::find(reasons_.begin(), reasons_.end(), w.reason) == reasons_.end())
        reasons_.push_back(w.reason);
}

}  // namespace kadmar
