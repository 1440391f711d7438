#pragma once
// The screen line (Ekran) and the version, processor and memory lines (FUN_Sys_Info).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "report/writer.h"
#include "sysinfo/memory.h"
#include "sysinfo/os_version.h"
#include "sysinfo/processor.h"
#include "sysinfo/screen.h"

namespace kadmar {

// Without a screen the line keeps its label, run and " X ", and no numbers.
Text screen_line(const std::optional<ScreenFacts>& screen);
void Ekran(Report& report, const std::optional<ScreenFacts>& screen);

Text version_line(const VersionFacts& version);

Text processor_line(const ProcessorFacts& processor);

// Bytes / 1024 truncated, grouped; no digits at all for 0.
Text memory_figure(std::uint64_t bytes, TextView thousands_separator);
std::array<Text, 4> memory_lines(const MemoryFacts& memory, TextView thousands_separator);

struct SysInfoSources {
    std::function<std::optional<VersionFacts>()> version;  // absent: the query failed
    std::function<ProcessorFacts()> processor;
    std::function<MemoryFacts()> memory;
};

inline constexpr char16_t kVersionError[] = u"Error Getting Version Information";

// Each fact is read only after the line before it is in the file. False after the version
// query failed and its message was shown: the run ends there.
bool FUN_Sys_Info(Report& report, const SysInfoSources& sources, TextView thousands_separator);

}  // namespace kadmar
