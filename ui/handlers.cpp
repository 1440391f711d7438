#include "ui/handlers.h"

#include "net/local_address.h"
#include "net/scan.h"

namespace kadmar {

void Форма1::key_press(Control c, std::int16_t& code) {
    if (!has_digit_filter(c)) return;
    code = digit_filter(code);
    if (code == 0) view_.beep();
}

void Форма1::paste(Control c, Text& text) {
    if (!has_digit_filter(c)) return;
    const auto refused = std::erase_if(text, [](char16_t ch) { return !is_box_digit(ch); });
    if (refused > 0) view_.beep();
}

void Форма1::click(Control c) {
    switch (c) {
        case Control::Комманда1:
            if (ran_) return;  // the window is already closing
            ran_ = true;
            outcome_ = run_report(view_, host_, sources_);
            view_.close();
            break;
        case Control::Комманда2:
            view_.close();
            break;
        case kScanBox:
            if (!view_.ticked(kScanBox)) return;
            // Ticked: the tell box with it, then the local address and the prefix rule fill IP and
            // IP_END.
            view_.tick(kTellBox);
            scan_box(view_, [this] {
                return FUN_Local_IP(view_, sources_.sockets, sources_.host_lookup.get());
            });
            break;
        default:
            break;
    }
}

}  // namespace kadmar
