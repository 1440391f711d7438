#include "net/scan.h"

#include <algorithm>
#include <deque>
#include <thread>

#include "base/messages.h"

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

// The scan's requests in flight: addresses started but not yet written, lowest first. A line goes
// out once every lower address has its answer, so the lines stay ascending whatever order the
// replies come in. Under load every silent address is asked once more, before any new one.
class ScanWindow {
  public:
    ScanWindow(ReportLines& report, Echo* echo, std::size_t window, std::int64_t count,
               std::function<Text(std::int64_t)> address_at)
        : report_(report),
          view_(report.view()),
          echo_(echo),
          window_(window),
          count_(count),
          address_at_(std::move(address_at)),
          // With one request at a time each address is settled before the next starts, as the
          // strictly sequential scan does; under load a "no answer" is still asked once more.
          hold_(window > 1) {}

    // Runs the scan to its end.
    void run() {
        while (true) {
            const bool all_back = settle_all_back();
            write_settled(all_back);
            if (pending_.empty() && next_ > count_) break;
            start_again();
            start_new();
            if (!echo_) continue;
            take(echo_->collect(std::chrono::milliseconds(50)));
            if (in_flight_ == 0 && again_.empty() && pending_.size() >= 4 * window_) {
                // Only held answers wait: nothing to do until their hold is over.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            view_.repaint();
        }
    }

    bool refused() const { return refused_; }
    // Whether an address was left silent on a second ask whose silence could not be vouched for.
    bool unsure() const { return unsure_; }

    // Whether an answer the system dropped may have gone unseen: drops rose while the addresses
    // were asked again, or drops came and an address was left silent without a second ask.
    bool lost_answers() const {
        const auto dropped = echo_ ? echo_->dropped() : std::nullopt;
        if (!dropped) return false;
        if (drops_at_retry_) return *dropped > *drops_at_retry_;
        return *dropped > 0 && silent_unasked_;
    }

  private:
    Probe& at(std::int64_t index) {
        return pending_[static_cast<std::size_t>(index - first_open_)];
    }
    std::int64_t end_open() const {
        return first_open_ + static_cast<std::int64_t>(pending_.size());
    }

    void ask_again(std::int64_t index) {
        if (!drops_at_retry_) drops_at_retry_ = echo_->dropped().value_or(0);
        Probe& p = at(index);
        p.retried = true;
        p.answered.reset();
        again_.push_back(index);
    }

    // Every "no answer" still held is asked once more.
    void ask_held_again() {
        for (std::int64_t i = first_open_; i < end_open(); ++i)
            if (at(i).answered == false && !at(i).retried && !at(i).refused) ask_again(i);
    }

    // Whether every request is back and nothing is left to ask; load seen late first asks the
    // held silences again.
    bool settle_all_back() {
        const bool back = in_flight_ == 0 && again_.empty() && next_ > count_;
        if (!back || !load_) return back;
        ask_held_again();
        return again_.empty();
    }

    // Writes the lines of the lowest addresses that have their final answer.
    void write_settled(bool all_back) {
        const auto now = Clock::now();
        while (!pending_.empty() && pending_.front().answered) {
            Probe& p = pending_.front();
            const bool silent = !*p.answered && !p.retried && !p.refused;
            if (silent && hold_ && !all_back && now - p.settled < kHold) break;
            if (*p.answered) report_.write(label::kHost + p.address);
            if (silent) silent_unasked_ = true;
            pending_.pop_front();
            ++first_open_;
        }
    }

    void start_again() {
        while (!again_.empty() && in_flight_ < window_) {
            echo_->start(static_cast<std::uint32_t>(again_.front()), at(again_.front()).address);
            again_.pop_front();
            ++in_flight_;
        }
    }

    void start_new() {
        std::size_t started = 0;
        // Answers held for their hold count too, so the addresses kept in memory stay bounded.
        while (next_ <= count_ && in_flight_ < window_ && again_.empty() &&
               pending_.size() < 4 * window_) {
            ++started;
            view_.set_text(Control::IP, address_at_(next_));
            Probe p{view_.text(Control::IP), std::nullopt, false, false, {}};
            if (echo_) {
                echo_->start(static_cast<std::uint32_t>(next_), p.address);
                ++in_flight_;
            } else {
                p.answered = false;
            }
            pending_.push_back(std::move(p));
            ++next_;
        }
        if (started) {
            // One progress character per address started, added as one piece: nothing paints
            // in between, and Progress_1 is never copied whole.
            view_.append_text(Control::Progress_1, Text(started, kProgressChar));
            view_.repaint();
        }
    }

    void take(const std::vector<EchoResult>& results) {
        if (!load_ && echo_->met_load()) {
            // The first sign of load: what was given up unanswered and is still held is asked
            // once more.
            load_ = true;
            ask_held_again();
        }
        for (const auto& r : results) {
            const std::int64_t index = static_cast<std::int64_t>(r.token);
            if (index < first_open_ || index >= end_open()) continue;
            Probe& p = at(index);
            if (p.answered) continue;
            --in_flight_;
            if (r.refused) {
                p.answered = false;
                p.refused = refused_ = true;
            } else if (ping_answered(r.statuses)) {
                p.answered = true;
            } else if (r.statuses.empty() || r.statuses.back() != kPingTimedOut) {
                p.answered = false;  // an error, not a silence: no answer is on its way
                p.retried = true;
            } else if ((load_ || r.doubtful) && !p.retried) {
                ask_again(index);
            } else {
                p.answered = false;
                p.settled = Clock::now();
                if (r.doubtful) unsure_ = true;
            }
        }
    }

    ReportLines& report_;
    View& view_;
    Echo* echo_;
    std::size_t window_;
    std::int64_t count_;
    std::function<Text(std::int64_t)> address_at_;
    bool hold_;

    std::deque<Probe> pending_;
    std::deque<std::int64_t> again_;  // indexes to ask once more, before any new address
    std::int64_t next_ = 1;           // the next address index to start
    std::int64_t first_open_ = 1;     // the index of pending_.front()
    std::size_t in_flight_ = 0;
    bool load_ = false, refused_ = false, unsure_ = false;
    bool silent_unasked_ = false;                  // an address was written silent after one ask
    std::optional<std::uint64_t> drops_at_retry_;  // the system's drops when the first retry began
};

}  // namespace

bool FUN_IP(ReportLines& report, const std::function<Text()>& local_ip, Echo* echo, int parallel,
            const ScanAddressAt& address_at, const std::function<void(const Text&)>& note) {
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
    ScanWindow scan(report, echo, window, *count, [&](std::int64_t index) {
        return address_at ? address_at(index) : prefix + decimal(index);
    });
    scan.run();
    bool done = echo || *count < 1;
    if (scan.refused()) {
        view.message(kRefusedMessage);
        done = false;
    }
    if (scan.lost_answers()) {
        if (note)
            note(
                tr(u"kadmar: the system dropped answers to the scan's echo requests; not every "
                   u"address was checked"));
        done = false;
    }
    if (scan.unsure()) {
        if (note)
            note(
                tr(u"kadmar: the system was too busy to tell whether some addresses answered the "
                   u"scan's echo requests; not every address was checked"));
        done = false;
    }
    return done;
}

}  // namespace kadmar
