#include "net/scan.h"

#include <algorithm>
#include <deque>

namespace kadmar {

void prefix_rule(View& view, const Text& local_address) {
    if (view.text(Control::IP).empty()) {
        int dots = 0;
        for (std::size_t i = 0; i < local_address.size(); ++i) {
            if (local_address[i] == u'.' && ++dots == 3) {
                view.set_text(Control::IP, local_address.substr(0, i + 1));
                break;
            }
        }
    }
    if (view.text(Control::IP_END).empty()) view.set_text(Control::IP_END, u"10");
}

std::optional<std::int32_t> scan_count(TextView text) {
    Text s;
    for (const char16_t ch : text)
        if (ch != u' ' && ch != u'\t' && ch != u'\n' && ch != u'\r') s += ch;
    auto digit = [&](std::size_t i) { return i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    std::string digits;
    while (digit(i)) digits += static_cast<char>(s[i++]);
    long point = static_cast<long>(digits.size());  // digits before the decimal point
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (digit(i)) digits += static_cast<char>(s[i++]);
    }
    if (digits.empty()) return 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        std::size_t j = i + 1;
        bool exp_negative = false;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exp_negative = s[j++] == u'-';
        long exp = 0;
        while (digit(j)) exp = std::min(exp * 10 + (s[j++] - u'0'), 100000L);
        point += exp_negative ? -exp : exp;
    }
    const auto nonzero = digits.find_first_not_of('0');
    if (nonzero == std::string::npos) return 0;
    digits.erase(0, nonzero);
    point -= static_cast<long>(nonzero);
    if (point > 10) return std::nullopt;  // at least 10^10
    std::int64_t whole = 0;
    for (long k = 0; k < point; ++k)
        whole = whole * 10 + (k < static_cast<long>(digits.size()) ? digits[k] - '0' : 0);
    // Rounding: the first digit after the point, then whether any nonzero digit follows it
    // ("2.50" and "250e-2" are exact halves as much as "2.5").
    const int first =
        point >= 0 && point < static_cast<long>(digits.size()) ? digits[point] - '0' : 0;
    const bool rest =
        point >= 0 && point + 1 < static_cast<long>(digits.size()) &&
        digits.find_first_not_of('0', static_cast<std::size_t>(point) + 1) != std::string::npos;
    if (first > 5 || (first == 5 && (rest || whole % 2 == 1))) ++whole;
    if (negative) whole = -whole;
    if (whole > INT32_MAX || whole < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

void scan_box(View& view, const std::function<Text()>& local_ip) {
    prefix_rule(view, local_ip());
}

namespace {

struct Pending {
    Text address;
    std::optional<bool> answered;  // nullopt: still in flight
};

}  // namespace

bool FUN_IP(ReportLines& report, const std::function<Text()>& local_ip, Echo* echo, int parallel,
            const ScanAddressAt& address_at) {
    View& view = report.view();
    prefix_rule(view, local_ip());
    const Text prefix = view.text(Control::IP);
    const auto count = scan_count(view.text(Control::IP_END));
    if (!count) {
        view.message(kCountTooLargeMessage);
        return false;
    }
    if (!echo && *count >= 1) view.message(kNoEchoMessage);
    const std::size_t window = static_cast<std::size_t>(std::clamp(parallel, 1, kScanParallelMax));

    // Addresses started but not yet written, lowest first: a line goes out once every lower
    // address has its answer, so the lines stay ascending whatever order the replies come in.
    std::deque<Pending> pending;
    std::int64_t next = 1;        // the next address index to start
    std::int64_t first_open = 1;  // the index of pending.front()
    while (true) {
        std::size_t started = 0;
        while (next <= *count && pending.size() < window) {
            ++started;
            view.set_text(Control::IP, address_at ? address_at(next) : prefix + decimal(next));
            Pending p{view.text(Control::IP), std::nullopt};
            if (echo)
                echo->start(static_cast<std::uint32_t>(next), p.address);
            else
                p.answered = false;
            pending.push_back(std::move(p));
            ++next;
        }
        if (started) {
            // One progress character per address started, added as one piece: nothing paints
            // in between, and Progress_1 is never copied whole.
            view.append_text(Control::Progress_1, Text(started, kProgressChar));
            view.repaint();
        }
        while (!pending.empty() && pending.front().answered) {
            if (*pending.front().answered) report.write(label::kHost + pending.front().address);
            pending.pop_front();
            ++first_open;
        }
        if (pending.empty()) {
            if (next > *count) break;
            continue;
        }
        for (const auto& r : echo->collect(std::chrono::milliseconds(50))) {
            const std::int64_t at = static_cast<std::int64_t>(r.token) - first_open;
            if (at >= 0 && at < static_cast<std::int64_t>(pending.size()) &&
                !pending[static_cast<std::size_t>(at)].answered)
                pending[static_cast<std::size_t>(at)].answered = ping_answered(r.statuses);
        }
        view.repaint();
    }
    return echo || *count < 1;
}

}  // namespace kadmar
