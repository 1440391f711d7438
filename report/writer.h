#pragma once
// The report writer: every line of the report passes through here.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "base/report_files.h"
#include "base/report_lines.h"
#include "base/view.h"

namespace kadmar {


// The line a run appends to a file beside the report, made under the report's lock from the
// bytes it just appended there and the offset they went to (nothing where the size could not be
// told).
using BesideLine =
    std::function<std::string(std::optional<std::uint64_t> offset, std::string_view bytes)>;
inline constexpr char16_t kSkipWord[] = u"НЕТ";
inline constexpr std::chrono::milliseconds kDefaultLockWait = std::chrono::seconds(30);

// The skip rule: an empty text and exactly "НЕТ" are left out; every writer path asks it.
inline bool skipped(TextView text) {
    return text.empty() || text == kSkipWord;
}

// `text` with every control character (CR, LF, TAB, ...) written as "?": what a fact read from
// the machine becomes before it goes into a line, so it can never start a line of its own.
Text without_controls(TextView text);

// The report of one run: its path, its gathered lines and which lines failed. A run gathers its
// lines first and writes them all at once in flush(): the report's lock is held only while those
// bytes are appended, so runs sharing one file never mix and never wait for each other's scans.
// A lock that cannot be had in `lock_wait` is said once on standard error and the run writes
// anyway. A termination signal while the run gathers writes what it has gathered, then ends.
// Every line lost shows "Запись в файл : <path>  не удачно"; the caller goes on.
class Report final : public ReportLines {
  public:
    Report(Host& host, View& view, Text folder,
           std::chrono::milliseconds lock_wait = kDefaultLockWait);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Asked at the start of a run: whether the file can take the lines at all. Where it cannot,
    // each line is lost as it comes, its message shown then, and nothing is written.
    void check_file();
    // Gathers `line` under the skip rule.
    void write(TextView line) override;
    // Appends the gathered lines in one write under the lock and lets go; then, when the write
    // failed, one message per line lost. Lines written after it are gathered anew.
    void flush();
    // From here on each flush that writes the report appends `line`'s bytes to `path` too,
    // still under the report's lock; a run ended between the two leaves the report without it.
    // `written`, where set, is called once the line is in the file.
    void beside(Text path, BesideLine line, std::function<void()> written = nullptr);

    const Text& path() const { return path_; }
    bool all_written() const { return failed_lines_ == 0; }
    int failed_lines() const { return failed_lines_; }
    // The OS's reasons for the failed lines, each once, in the order they first came.
    const std::vector<Text>& failure_reasons() const { return reasons_; }
    // Another run kept the lock the whole wait, so this one wrote without it.
    bool lock_waited_out() const { return lock_waited_out_; }
    View& view() override { return view_; }

  private:
    std::unique_ptr<ReportLock> take_lock();
    void lose_line(const Text& reason);
    Text timed_out_note() const;

    Host& host_;
    View& view_;
    Text path_;
    std::chrono::milliseconds lock_wait_;
    GatheredBytes gathered_;
    int gathered_lines_ = 0;
    bool kept_ = false;  // the gathered lines are the termination handler's to write
    int failed_lines_ = 0;
    bool lock_waited_out_ = false;
    std::vector<Text> reasons_;
    Text beside_path_;
    BesideLine beside_line_;
    std::function<void()> beside_written_;
    std::optional<Text> refused_;  // why the file cannot take the lines, asked at the start
};

}  // namespace kadmar
