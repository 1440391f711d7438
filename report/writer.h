#pragma once
// The report writer: every line of the report passes through here.
#include <chrono>
#include <vector>

#include "base/host.h"
#include "base/report_lines.h"
#include "base/view.h"

namespace kadmar {

inline constexpr char16_t kReportFileName[] = u"Informations.txt";
inline constexpr char16_t kSkipWord[] = u"НЕТ";
inline constexpr std::chrono::milliseconds kDefaultLockWait = std::chrono::seconds(30);

// The skip rule: an empty text and exactly "НЕТ" are left out; every writer path asks it.
inline bool skipped(TextView text) {
    return text.empty() || text == kSkipWord;
}

// Appends `text` and CR LF to `path`, or leaves it out under the skip rule. A failed write shows "Запись в файл : <path>  не удачно" and returns; the caller goes
// on. The result tells headless callers whether the line was written, and if not why.
Written FUN_Write_Line(Host& host, View& view, const Text& path, TextView text);

// `text` with every control character (CR, LF, TAB, ...) written as "?": what a fact read from
// the machine becomes before it goes into a line, so it can never start a line of its own.
Text without_controls(TextView text);

// The report of one run: its path, its lock and which lines failed. The run holds the report's
// lock from its first written line until release(), so the lines of runs sharing one file never
// mix; a lock that cannot be had in `lock_wait` is said once on standard error and the run
// writes anyway.
class Report final : public ReportLines {
  public:
    Report(Host& host, View& view, Text folder,
           std::chrono::milliseconds lock_wait = kDefaultLockWait)
        : host_(host),
          view_(view),
          path_(std::move(folder) + kReportFileName),
          lock_wait_(lock_wait) {}
    void write(TextView line) override;
    // Lets the next run have the file; lines after this are still written.
    void release() { lock_.reset(); }

    const Text& path() const { return path_; }
    bool all_written() const { return failed_lines_ == 0; }
    int failed_lines() const { return failed_lines_; }
    // The OS's reasons for the failed lines, each once, in the order they first came.
    const std::vector<Text>& failure_reasons() const { return reasons_; }
    View& view() override { return view_; }

  private:
    void take_lock();

    Host& host_;
    View& view_;
    Text path_;
    std::chrono::milliseconds lock_wait_;
    bool lock_tried_ = false;
    std::unique_ptr<ReportLock> lock_;
    int failed_lines_ = 0;
    std::vector<Text> reasons_;
};

}  // namespace kadmar
