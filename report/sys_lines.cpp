/*
 * Formats the screen, version, processor and memory facts as labelled lines and writes them to the
 * report. The line and figure functions only build text, while Ekran and FUN_Sys_Info do the
 * writing. FUN_Sys_Info asks for the version first, and when that fails it stops before the
 * processor and memory readers are called.
 */
#include "report/sys_lines.h"

#include "base/report_labels.h"

namespace kadmar {

Text screen_line(const std::optional<ScreenFacts>& s) {
    const Text width = s ? decimal(s->width) : Text();
    const Text height = s ? decimal(s->height) : Text();
    return label::aligned_line(label::kScreen, width + u" X " + height);
}

void Ekran(Report& report, const std::optional<ScreenFacts>& screen) {
    report.write(screen_line(screen));
}

Text version_line(const VersionFacts& v) {
    // The run pads against the label with its colon, so the version starts one column early.
    return label::aligned_line(label::kOs, v.platform_word + decimal(v.major) + u"." +
                                               decimal(v.minor) + u" (Build " + decimal(v.build) +
                                               u")");
}

Text processor_line(const ProcessorFacts& p) {
    constexpr const char16_t* label = label::kProcessor;
    // A readable, non-empty name wins; the type number is looked at only without one.
    if (p.name && !p.name->empty()) return label + *p.name;
    if (!p.type) return label;
    switch (*p.type) {
        case 386:
            return Text(label) + u"Intel 386";
        case 486:
            return Text(label) + u"Intel 486";
        case 586:
            return Text(label) + u"Intel  Pentium";
        case 4000:
            return Text(label) + u"MIPS R4000";
        case 21064:
            return Text(label) + u"DEC Alpha 21064";
        default:
            // An unlisted type leaves the bare label, just as a missing type does.
            return label;
    }
}

Text memory_figure(std::uint64_t bytes, TextView thousands_separator) {
    const std::uint64_t kb = bytes / 1024;
    // The test is on whole kilobytes, so 1023 bytes also give empty text, while 1536 give "1".
    return kb == 0 ? Text() : grouped(kb, thousands_separator);
}

std::array<Text, 4> memory_lines(const MemoryFacts& m, TextView sep) {
    // An unreadable count gets no figure and no unit, so it never reads as a measured value.
    auto line = [&](const label::Aligned& a, const std::optional<std::uint64_t>& bytes) {
        // A readable count below 1024 bytes keeps its unit, so it shows as a lone "K".
        return label::aligned_line(a, bytes ? memory_figure(*bytes, sep) + u"K" : Text());
    };
    return {
        line(label::kPhysicalTotal, m.total_physical),
        line(label::kPhysicalAvailable, m.available_physical),
        line(label::kVirtualTotal, m.total_virtual),
        line(label::kVirtualAvailable, m.available_virtual),
    };
}

bool FUN_Sys_Info(Report& report, const SysInfoSources& s, TextView sep) {
    const auto version = s.version();
    if (!version) {
        report.view().message(kVersionError);
        return false;
    }
    report.write(version_line(*version));
    report.write(processor_line(s.processor()));
    // The memory reader is called once, so all four figures come from the same reading.
    for (const auto& line : memory_lines(s.memory(), sep)) report.write(line);
    return true;
}

}  // namespace kadmar
