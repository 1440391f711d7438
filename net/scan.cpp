#include "net/scan.h"

#include <algorithm>
#include <deque>
#include <thread>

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

using Clock = std::chrono::steady_clock;

// How long a "no answer" waits before it is final, while other requests are still out: an answer
// held up by load comes soon after its time-out, and the load it shows is what makes the
// address be asked again. Nothing waits once all requests are back and no load was seen.
constexpr auto kHold = kEchoTimeout;

// An address started and not yet written.
struct Probe {
    Text address;
    std::optional<bool> answered;  // nullopt: in flight
    bool retried = false;          // asked a second time, or answered with an error
    bool refused = false;          // the system never sent it
    Clock::time_point settled;     // when "no answer" came back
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
    if (echo && *count >= 1) echo->reserve(std::min<std::size_t>(window, *count));
    // With one request at a time each address is settled before the next starts, as the
    // strictly sequential scan does; under load a "no answer" is still asked once more.
    const bool hold = window > 1;

    // Addresses started but not yet written, lowest first: a line goes out once every lower
    // address has its answer, so the lines stay ascending whatever order the replies come in.
    std::deque<Probe> pending;
    std::deque<std::int64_t> again;  // indexes to ask once more, before any new address
    std::int64_t next = 1;           // the next address index to start
    std::int64_t first_open = 1;     // the index of pending.front()
    std::size_t in_flight = 0;
    bool load = false, refused = false;
    auto at = [&](std::int64_t index) -> Probe& {
        return pending[static_cast<std::size_t>(index - first_open)];
    };
    auto end_open = [&] { return first_open + static_cast<std::int64_t>(pending.size()); };
    auto ask_again = [&](std::int64_t index) {
        Probe& p = at(index);
        p.retried = true;
        p.answered.reset();
        again.push_back(index);
    };
    while (true) {
        bool all_back = in_flight == 0 && again.empty() && next > *count;
        if (all_back && load) {
            // Load seen late: every "no answer" still held is asked once more.
            for (std::int64_t i = first_open; i < end_open(); ++i)
                if (at(i).answered == false && !at(i).retried && !at(i).refused) ask_again(i);
            all_back = again.empty();
        }
        const auto now = Clock::now();
        while (!pending.empty() && pending.front().answered) {
            Probe& p = pending.front();
            if (!*p.answered && hold && !p.retried && !p.refused && !all_back &&
                now - p.settled < kHold)
                break;
            if (*p.answered) report.write(label::kHost + p.address);
            pending.pop_front();
            ++first_open;
        }
        if (pending.empty() && next > *count) break;
        while (!again.empty() && in_flight < window) {
            echo->start(static_cast<std::uint32_t>(again.front()), at(again.front()).address);
            again.pop_front();
            ++in_flight;
        }
        std::size_t started = 0;
        // Answers held for their hold count too, so the addresses kept in memory stay bounded.
        while (next <= *count && in_flight < window && again.empty() &&
               pending.size() < 4 * window) {
            ++started;
            view.set_text(Control::IP, address_at ? address_at(next) : prefix + decimal(next));
            Probe p{view.text(Control::IP), std::nullopt, false, false, {}};
            if (echo) {
                echo->start(static_cast<std::uint32_t>(next), p.address);
                ++in_flight;
            } else {
                p.answered = false;
            }
            pending.push_back(std::move(p));
            ++next;
        }
        if (started) {
            // One progress character per address started, added as one piece: nothing paints
            // in between, and Progress_1 is never copied whole.
            view.append_text(Control::Progress_1, Text(started, kProgressChar));
            view.repaint();
        }
        if (!echo) continue;
        const auto results = echo->collect(std::chrono::milliseconds(50));
        if (!load && echo->met_load()) {
            // The first sign of load: what was given up unanswered and is still held is asked
            // once more.
            load = true;
            for (std::int64_t i = first_open; i < end_open(); ++i)
                if (at(i).answered == false && !at(i).retried && !at(i).refused) ask_again(i);
        }
        for (const auto& r : results) {
            const std::int64_t index = static_cast<std::int64_t>(r.token);
            if (index < first_open || index >= end_open()) continue;
            Probe& p = at(index);
            if (p.answered) continue;
            --in_flight;
            if (r.refused) {
                p.answered = false;
                p.refused = refused = true;
            } else if (ping_answered(r.statuses)) {
                p.answered = true;
            } else if (r.statuses.empty() || r.statuses.back() != kPingTimedOut) {
                p.answered = false;  // an error, not a silence: no answer is on its way
                p.retried = true;
            } else if (load && !p.retried) {
                ask_again(index);
            } else {
                p.answered = false;
                p.settled = Clock::now();
            }
        }
        if (in_flight == 0 && again.empty() && pending.size() >= 4 * window) {
            // Only held answers wait: nothing to do until their hold is over.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        view.repaint();
    }
    if (refused) {
        view.message(kRefusedMessage);
        return false;
    }
    return echo || *count < 1;
}

}  // namespace kadmar
