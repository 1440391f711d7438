#pragma once
// The report writer: every line of the report passes through here.
#include "app/host.h"
#include "app/view.h"

namespace kadmar {

inline constexpr char16_t kReportFileName[] = u"Informations.txt";
inline constexpr char16_t kSkipWord[] = u"НЕТ";

// Appends `text` and CR LF to `path`, or leaves it out under the skip rule (empty or exactly
// "НЕТ"). A failed write shows "Запись в файл : <path>  не удачно" and returns; the caller goes
// on. Returns false only for a failed write, so headless callers can tell.
bool FUN_Write_Line(Host& host, View& view, const Text& path, TextView text);

// The report of one run: its path and whether every line reached the file.
class Report {
  public:
    Report(Host& host, View& view, Text folder)
        : host_(host), view_(view), path_(std::move(folder) + kReportFileName) {}
    void write(TextView line) {
        if (!FUN_Write_Line(host_, view_, path_, line)) failed_ = true;
    }
    const Text& path() const { return path_; }
    bool all_written() const { return !failed_; }
    View& view() { return view_; }

  private:
    Host& host_;
    View& view_;
    Text path_;
    bool failed_ = false;
};

}  // namespace kadmar
