#include "start/facts_run.h"

#include <filesystem>

#include "base/messages.h"
#include "facts/assemble.h"
#include "facts/capture.h"
#include "facts/facts_json.h"
#include "facts/fetch.h"
#include "inventory/json.h"
#include "inventory/sha256.h"
#include "sysinfo/clock.h"
#include "sysinfo/identity.h"

namespace kadmar {

std::string facts_line(const FactsLineParts& parts, std::optional<std::uint64_t> offset,
                       std::string_view report_bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string digest;
    for (const std::uint8_t b : sha256(report_bytes)) {
        digest += hex[b >> 4];
        digest += hex[b & 15];
    }
    std::string out;
    {
        JsonWriter w(out);
        JsonObject line(w);
        line.key("format").number(kFactsFormat);
        {
            JsonObject report(line.key("report"));
            report.field("offset", offset);
            report.key("length").number(static_cast<std::uint64_t>(report_bytes.size()));
            report.key("sha256").string(digest);
        }
        line.field("time", parts.time);
        line.field("computer", parts.computer);
        if (parts.user) {
            JsonObject user(line.key("user"));
            user.field("name", parts.user->name);
            user.field("domain", parts.user->domain);
        }
        line.key("facts").put(parts.facts);
    }
    out += '\n';
    return out;
}

RunFacts gather_run_facts(const FactsOptions& options,
                          const std::function<void(const Text&)>& say) {
    const facts::FactsWanted wanted{.software = options.software};
    FactsLineParts parts;
    const facts::Sources sources = facts::fetch_sources("/", wanted);
    parts.facts = facts::facts_json(facts::make_facts(sources, wanted));
    if (options.capture &&
        !facts::write_capture(sources, std::filesystem::path(*options.capture), options.unmasked,
                              wanted) &&
        say)
        say(fill(tr(u"kadmar: the capture could not be written to %1"), {*options.capture}));
    if (const auto now = read_local_time()) parts.time = to_utf8(iso8601(*now));
    if (const auto name = read_computer_name()) parts.computer = to_utf8(*name);
    if (options.user) parts.user = facts::read_user();
    RunFacts out;
    out.object = parts.facts;
    out.line = [parts = std::move(parts)](std::optional<std::uint64_t> offset,
                                          std::string_view bytes) {
        return facts_line(parts, offset, bytes);
    };
    return out;
}

}  // namespace kadmar
