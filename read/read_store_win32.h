#pragma once
// kadmar.exe --read DB: an SQLite store made by --into (by either program) read back without
// changing it, as --read gives report files.
#include <string>
#include <variant>

#include "base/text.h"
#include "read/output.h"

namespace kadmar {

// The summary of what was written, or why the store cannot be read (nothing written then).
// `target` is a UTF-8 path.
std::variant<ReadSummary, Text> read_store_at(const std::string& target, const ReadOutput& output,
                                              const WriteBytes& write);

}  // namespace kadmar
