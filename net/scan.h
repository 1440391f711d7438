#pragma once
// The network scan of Форма1 (FUN_IP), the prefix rule and the scan box: the addresses of one
// subnet are tried in ascending order, many echo requests in flight at once, and every address
// that answers gets its report line, in ascending order.
#include <cstdint>
#include <functional>
#include <optional>

#include "base/report_labels.h"
#include "base/report_lines.h"
#include "base/view.h"
#include "net/ping.h"

namespace kadmar {

inline constexpr char16_t kProgressChar = u'\x04';
inline constexpr int kScanParallelMax = 65536;
inline constexpr char16_t kNoEchoMessage[] =
    u"Нет права отправлять эхо-запросы ICMP: адреса сети не проверяются.";
inline constexpr char16_t kRefusedMessage[] =
    u"Система не приняла часть эхо-запросов ICMP: не все адреса сети проверены.";
inline constexpr char16_t kCountTooLargeMessage[] =
    u"Количество адресов не помещается в 32-битное целое: адреса сети не проверяются.";

// Fills an empty IP with the first three numbers of `local_address`, each with its ".", and an
// empty IP_END with "10".
void prefix_rule(View& view, const Text& local_address);

// IP_END read as a number: blanks skipped, as far as a number goes, a fraction rounded half to
// even, a text that does not begin with a number 0. nullopt: beyond a signed 32-bit integer.
std::optional<std::int32_t> scan_count(TextView text);

// Проверка2 ticked (and Проверка1 with it): the local address, then the prefix rule.
void scan_box(View& view, const std::function<Text()>& local_ip);

// FUN_IP, the subnet scan. `echo` null: no way of sending echo requests is permitted; the addresses
// are still walked through but none answers. `parallel` requests are in flight at most; 1 tries one
// address after another. False when the scan could not do its work: no echo request could be
// sent for the addresses it had to try, the system refused some of them for good, the system
// dropped answers that the second ask could not make up for (Echo::dropped), or a second ask
// left an address silent without a verdict it could trust (EchoResult::doubtful; both said through
// `note`, one line on standard error and never a box), or their count does not fit. A scan that
// meets load (Echo::met_load) asks each unanswered address once more, without a progress character
// and leaving IP as it was. `address_at` gives the address text of an index where the addresses are
// not the prefix and the index (a checked range of --batch); null keeps the prefix rule.
using ScanAddressAt = std::function<Text(std::int64_t index)>;
bool FUN_IP(ReportLines& report, const std::function<Text()>& local_ip, Echo* echo, int parallel,
            const ScanAddressAt& address_at = {},
            const std::function<void(const Text&)>& note = {});

}  // namespace kadmar
