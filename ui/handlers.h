#pragma once
// The event handlers of Форма1. The views forward their events here.
#include <cstdint>

#include "report/run.h"

namespace kadmar {

// The digit rule of ИНН, КПП and IP_END, for typed, pasted and command-line text alike: only
// the ASCII digits pass.
constexpr bool is_box_digit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}
// The digit filter of those boxes: a typed character code passes when it is a digit, else it
// becomes 0 (dropped).
constexpr std::int16_t digit_filter(std::int16_t code) {
    return code >= 0 && is_box_digit(static_cast<char16_t>(code)) ? code : 0;
}
constexpr bool has_digit_filter(Control c) {
    return c == Control::ИНН || c == Control::КПП || c == Control::IP_END;
}

class Форма1 {
  public:
    Форма1(View& view, Host& host, ReportSources sources)
        : view_(view), host_(host), sources_(std::move(sources)) {}

    // A typed character in `c`; sets `code` to 0 and beeps once when the filter refuses it.
    void key_press(Control c, std::int16_t& code);
    // Text put into `c` in one go (a paste): each character meets the same rule as a typed one;
    // the refused ones are dropped, with one beep for the lot.
    void paste(Control c, Text& text);
    // A click, after a check box's tick has changed.
    void click(Control c);

    const RunOutcome& last_run() const { return outcome_; }
    bool ran() const { return ran_; }

  private:
    View& view_;
    Host& host_;
    ReportSources sources_;
    RunOutcome outcome_;
    bool ran_ = false;
};

}  // namespace kadmar
