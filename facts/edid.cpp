#include "facts/edid.h"

#include <utility>

#include "facts/smbios.h"

namespace kadmar::facts {

namespace {

constexpr std::string_view kHeader("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8);
constexpr std::size_t kBlock = 128;

unsigned byte(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]);
}

// A display descriptor's text: up to 13 bytes, ended by a line feed, padded with blanks.
std::string descriptor_text(std::string_view d) {
    std::string_view text = d.substr(5, 13);
    if (const auto lf = text.find('\n'); lf != std::string_view::npos) text = text.substr(0, lf);
    return firmware_text(text);
}

void all_unknown(Monitor& m, std::string_view why) {
    for (TextFact* f : {&m.maker, &m.model, &m.serial}) f->unknown(why);
    for (NumberFact* f :
         {&m.product_code, &m.week, &m.year, &m.width_cm, &m.height_cm, &m.width_px, &m.height_px})
        f->unknown(why);
}

}  // namespace

void fix_edid_checksum(std::string& edid) {
    if (edid.size() < kBlock) return;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < kBlock; ++i) sum += byte(edid, i);
    edid[kBlock - 1] = static_cast<char>((256 - sum % 256) % 256);
}

Monitor parse_edid(std::string_view e) {
    Monitor m;
    if (e.size() < kBlock || e.substr(0, 8) != kHeader) {
        all_unknown(m, "not an EDID block");
        return m;
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) sum += byte(e, i);
    if (sum % 256 != 0) {
        all_unknown(m, "EDID checksum does not match");
        return m;
    }
    // Three letters of five bits each, 1 for A, big-endian.
    const unsigned id = byte(e, 8) << 8 | byte(e, 9);
    std::string maker;
    for (int shift : {10, 5, 0}) {
        const unsigned letter = (id >> shift) & 0x1F;
        if (letter >= 1 && letter <= 26) maker += static_cast<char>('A' + letter - 1);
    }
    if (maker.size() == 3)
        m.maker.set(maker);
    else
        m.maker.unknown("not set");
    m.product_code.set(byte(e, 10) | byte(e, 11) << 8);

    const std::uint32_t number = byte(e, 12) | byte(e, 13) << 8 | byte(e, 14) << 16 |
                                 static_cast<std::uint32_t>(byte(e, 15)) << 24;
    // Week 0xFF (1.4) gives the model year, not a date made.
    const unsigned week = byte(e, 16);
    if (week >= 1 && week <= 54)
        m.week.set(week);
    else
        m.week.unknown(week == 0xFF ? "model year only" : "not set");
    m.year.set(1990 + byte(e, 17));

    // Both sizes zero: a projector or a size that varies; one zero (1.4): an aspect ratio.
    if (byte(e, 21) && byte(e, 22)) {
        m.width_cm.set(byte(e, 21));
        m.height_cm.set(byte(e, 22));
    } else {
        m.width_cm.unknown("not set");
        m.height_cm.unknown("not set");
    }

    m.model.unknown("not set");
    m.width_px.unknown("not set");
    m.height_px.unknown("not set");
    bool timing_seen = false;
    std::string serial_text;
    for (std::size_t at = 54; at < 126; at += 18) {
        const std::string_view d = e.substr(at, 18);
        if (byte(d, 0) || byte(d, 1)) {
            // The first detailed timing is the preferred one, the native mode of a panel
            // (1.3 may say otherwise in its feature byte; the first is still the best mode).
            if (!std::exchange(timing_seen, true)) {
                m.width_px.set(byte(d, 2) | (byte(d, 4) & 0xF0) << 4);
                m.height_px.set(byte(d, 5) | (byte(d, 7) & 0xF0) << 4);
            }
            continue;
        }
        if (byte(d, 3) == 0xFC) {
            std::string name = descriptor_text(d);
            if (!name.empty()) m.model.set(name);
        } else if (byte(d, 3) == 0xFF) {
            serial_text = descriptor_text(d);
        }
    }
    // The serial descriptor's text where there is one, else the number (0 is none).
    if (!serial_text.empty())
        m.serial.set(serial_text);
    else if (number)
        m.serial.set(std::to_string(number));
    else
        m.serial.unknown("not set");
    return m;
}

}  // namespace kadmar::facts
