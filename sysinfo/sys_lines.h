#pragma once
// The screen line (Ekran) and the version, processor and memory lines (FUN_Sys_Info).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/modul.h"

namespace kadmar {

struct ScreenFacts {
    std::uint32_t width = 0, height = 0;  // pixels of the primary screen
};

// Without a screen the line keeps its label, run and " X ", and no numbers.
Text screen_line(const std::optional<ScreenFacts>& screen);
void Ekran(Report& report, const std::optional<ScreenFacts>& screen);

struct VersionFacts {
    Text platform_word;  // "Windows NT ", "Linux ", or empty
    std::int64_t major = 0, minor = 0, build = 0;
};

// The platform word of a Windows platform id; empty for an id the table does not know.
Text windows_platform_word(std::uint32_t platform_id);
Text version_line(const VersionFacts& version);

struct ProcessorFacts {
    std::optional<Text> name;           // the processor's own name, when the platform has it
    std::optional<std::uint32_t> type;  // the processor type code, the fallback
};
Text processor_line(const ProcessorFacts& processor);

struct MemoryFacts {
    std::optional<std::uint64_t> total_physical, available_physical;
    std::optional<std::uint64_t> total_virtual, available_virtual;  // the process's address space
};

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
