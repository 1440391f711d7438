#include "facts/disk_health.h"

namespace kadmar::facts {

namespace {

unsigned byte(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]);
}

TextFact verdict(std::string_view v) {
    TextFact f;
    f.set(std::string(v));
    return f;
}

TextFact not_told() {
    TextFact f;
    f.unknown("not told");
    return f;
}

}  // namespace

TextFact ata_smart_health(std::string_view s) {
    unsigned mid = 0, high = 0;
    bool found = false;
    if (s.size() >= 8 && (byte(s, 0) & 0x7f) == 0x72) {
        // Descriptor sense: the ATA Status Return descriptor (09h) among the descriptors.
        const std::size_t end = std::min<std::size_t>(s.size(), 8 + byte(s, 7));
        for (std::size_t at = 8; at + 2 <= end;) {
            const std::size_t length = 2 + byte(s, at + 1);
            if (byte(s, at) == 0x09 && length >= 14 && at + 14 <= end) {
                mid = byte(s, at + 9);
                high = byte(s, at + 11);
                found = true;
                break;
            }
            at += length;
        }
    } else if (s.size() >= 14 && (byte(s, 0) & 0x7f) == 0x70 && byte(s, 12) == 0 &&
               byte(s, 13) == 0x1d) {
        // Fixed sense, "ATA pass through information available": the registers in the
        // command-specific information.
        mid = byte(s, 10);
        high = byte(s, 9);
        found = true;
    }
    if (!found) return not_told();
    if (mid == 0x4f && high == 0xc2) return verdict(kHealthGood);
    if (mid == 0xf4 && high == 0x2c) return verdict(kHealthFailing);
    return not_told();
}

TextFact nvme_health(std::string_view log) {
    if (log.size() < 512) return not_told();
    // Bits 0, 2, 3, 4: spare, reliability, read-only, volatile backup; bit 1 is temperature.
    return verdict(byte(log, 0) & 0x1d ? kHealthFailing : kHealthGood);
}

TextFact smart_health(const Sources& sources, const std::string& disk) {
    const std::string base = std::string(kSmart) + "/" + disk + "/";
    for (const char* kind : {"nvme_log", "ata_sense"}) {
        const Source s = sources.get(base + kind);
        if (s.bytes) return kind[0] == 'n' ? nvme_health(*s.bytes) : ata_smart_health(*s.bytes);
        if (s.why != kNotFound) {
            TextFact f;
            f.unknown(s.why);
            return f;
        }
    }
    TextFact f;
    f.unknown(kNotFound);
    return f;
}

}  // namespace kadmar::facts
