#pragma once
// The processor: its own name where the platform gives one, else its type code.
#include <cstdint>
#include <optional>

#include "base/text.h"

namespace kadmar {

struct ProcessorFacts {
    std::optional<Text> name;           // the processor's own name, when the platform has it
    std::optional<std::uint32_t> type;  // the processor type code, the fallback
};

ProcessorFacts read_processor();

}  // namespace kadmar
