#include "report/writer.h"

#include <algorithm>
#include <utility>

#include "base/messages.h"

namespace kadmar {

Text without_controls(TextView text) {
    Text out(text);
    for (char16_t& ch : out)
        if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) ch = u'?';
    return out;
}

Report::Report(Host& host, View& view, Text folder, std::chrono::milliseconds lock_wait)
    : host_(host), view_(view), path_(std::move(folder) + kReportFileName), lock_wait_(lock_wait) {}

Report::~Report() {
    host_.keep_for_termination(path_, nullptr, lock_wait_, {});
}

Text Report::timed_out_note() const {
    const auto ms = lock_wait_.count();
    const Text waited = ms % 1000 == 0
                            ? fill(tr(u"%1 s"), {decimal(static_cast<std::int64_t>(ms / 1000))})
                            : fill(tr(u"%1 ms"), {decimal(static_cast<std::int64_t>(ms))});
    return fill(tr(u"kadmar: %1 still locked by another run after %2; writing without the lock"),
                {path_, waited});
}

std::unique_ptr<ReportLock> Report::take_lock() {
    LockResult got = host_.lock_report(path_, lock_wait_, [this] { view_.repaint(); });
    switch (got.state) {
        case LockResult::State::Held:
            break;
        case LockResult::State::TimedOut:
            lock_waited_out_ = true;
            host_.note(timed_out_note());
            break;
        case LockResult::State::Unlockable:
            host_.note(fill(tr(u"kadmar: %1 cannot be locked (%2); writing without the lock"),
                            {path_, got.reason}));
            break;
        case LockResult::State::NoFile:
            break;  // the write fails with its own message
    }
    return std::move(got.lock);
}

void Report::lose_line(const Text& reason) {
    ++failed_lines_;
    if (std::find(reasons_.begin(), reasons_.end(), reason) == reasons_.end())
        reasons_.push_back(reason);
    view_.message(u"Запись в файл : " + path_ + u"  не удачно");
}

void Report::check_file() {
    if (Written w = host_.can_append(path_); !w) refused_ = w.reason;
}

void Report::write(TextView line) {
    if (skipped(line)) return;
    // A file that cannot take the lines loses each as it comes, as a line-by-line writer would.
    if (refused_) return lose_line(*refused_);
    std::string bytes = host_.encode(line);
    // Every character gives at least one byte: nothing back means the conversion failed, and a
    // bare line end must not pass for the line.
    if (bytes.empty()) return lose_line(u"Not representable in the report's code page");
    // Handed to the termination handler with its first line, before the line is in it: lines
    // gathered after a flush are handed over anew, none when a flush ends the run.
    if (!kept_) {
        host_.keep_for_termination(path_, &gathered_, lock_wait_, timed_out_note());
        kept_ = true;
    }
    gathered_.add(bytes + "\r\n");
    ++gathered_lines_;
}

void Report::beside(Text path, BesideLine line, std::function<void()> written) {
    beside_path_ = std::move(path);
    beside_line_ = std::move(line);
    beside_written_ = std::move(written);
}

void Report::flush() {
    if (gathered_lines_ == 0) return;
    Written w, beside;
    host_.without_interruption([&] {
        const auto lock = take_lock();
        if (beside_line_) {
            // The lock stays held through the second file, the report read back as without it.
            const std::string_view bytes = gathered_.snapshot();
            const auto offset = host_.file_size(path_);
            const auto held = lock ? lock->append_held(bytes) : std::nullopt;
            w = held ? *held : host_.append(path_, bytes);
            if (w) beside = host_.append(beside_path_, beside_line_(offset, bytes));
            host_.keep_for_termination(path_, nullptr, lock_wait_, {});
            gathered_.clear();
            return;
        }
        const auto through_lock =
            lock ? lock->append_and_release(gathered_.snapshot()) : std::nullopt;
        w = through_lock ? *through_lock : host_.append(path_, gathered_.snapshot());
        // From here a termination signal has nothing left to write.
        host_.keep_for_termination(path_, nullptr, lock_wait_, {});
        gathered_.clear();
    });  // the lock is let go before any message
    if (!beside) host_.note(fill(tr(u"kadmar: %1 not written: %2"), {beside_path_, beside.reason}));
    else if (w && beside_line_ && beside_written_) beside_written_();
    const int lines = std::exchange(gathered_lines_, 0);
    kept_ = false;
    if (w) return;
    // The run is whole or absent: every line of it counts as lost, each with its message.
    for (int i = 0; i < lines; ++i) lose_line(w.reason);
}

}  // namespace kadmar
