#pragma once
// kadmar --read DB on Linux: a store made by --into (an SQLite file or a PostgreSQL URI) read
// back without changing it, as --read gives report files.
#include <string>
#include <variant>

#include "base/text.h"
#include "read/output.h"

namespace kadmar {

// The summary of what was written, or why the store cannot be read (nothing written then).
std::variant<ReadSummary, Text> read_store_at(const std::string& target, const ReadOutput& output,
                                              const WriteBytes& write);

}  // namespace kadmar
