#pragma once
// kadmar --read FILE...: the runs of report files, in turn, to the output chosen.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "base/text.h"
#include "read/facts_join.h"
#include "read/output.h"

namespace kadmar {

// Fills `buffer` and gives how many bytes it holds, 0 at the end, nullopt when reading failed.
using ReadBytes = std::function<std::optional<std::size_t>(char* buffer, std::size_t size)>;

// Reads each input to its end, in turn, numbering the runs across them. JSON Lines and CSV
// records are written as soon as each run is complete; --latest and the page once all is read.
// Stops at the first failure to write; an input that fails to read ends there (its open run
// still written, cut short) and the next is read.
// `joins`, where given, holds for each input the facts file read beside it (nullptr: none): each
// record of that input then carries its facts, null with a problem where the file has none.
ReadSummary read_inventory(const std::vector<ReadBytes>& inputs, const WriteBytes& write,
                           const ReadOutput& output, const std::vector<FactsJoin*>& joins = {});
ReadSummary read_inventory(const ReadBytes& read, const WriteBytes& write, ReadFormat format);

// "kadmar: FILE: read 12 lines as UTF-8 and 40 as Windows-1251": said of an input that holds
// UTF-8 lines, nothing for a report as the programs write it.
std::optional<Text> encoding_note(const Text& name, const InputSummary& source);

}  // namespace kadmar
