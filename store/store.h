#pragma once
// kadmar --read FILE... --into DB: the runs of report files into a database, incrementally.
// For each source the store keeps where the last import stopped, hashes of the file's first
// 4 KiB and of the 4 KiB before that place, and the file's identity, in the same transaction as
// the runs they cover; the next import reads only what was appended, or reads the file again
// from its start when it was truncated, rotated or replaced. A run is known by its source, the
// hash of its bytes and how many earlier runs of that source have the same hash, so a run read
// again is not stored twice.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/text.h"
#include "store/database.h"

namespace kadmar {

// An open report file, as the import reads it.
class SourceFile {
  public:
    virtual ~SourceFile() = default;
    virtual const std::string& path() const = 0;  // canonical, as the store remembers it
    virtual std::string identity() const = 0;     // device and inode: "dev:ino"
    // Up to `size` bytes at `offset`; 0 at the end; nullopt when reading failed.
    virtual std::optional<std::size_t> read_at(std::uint64_t offset, char* buffer,
                                               std::size_t size) = 0;
};

// The store's schema version; nothing when the database has no store's tables. A newer version
// than this program's, or tables that are not a store's, throw StoreError.
std::optional<std::int64_t> store_version(Database& db);

// Creates the store's tables when there are none, migrates an older version, refuses a newer
// one (StoreError), in one transaction.
void prepare_store(Database& db);

struct SourceSummary {
    std::string path;
    std::size_t stored = 0, skipped = 0, incomplete = 0;  // incomplete: of the stored
    std::optional<std::string> reread;  // why the file was read again from its start
    Text reread_shown;                  // the same in the user's language
};

// One transaction: the runs appended since the last import (or all of them), their drives,
// hosts and fonts, the changes and flags they bring, and where the source now stands.
// `imported_at` is the time of the call (ISO 8601, UTC). Throws StoreError, the store then as
// it was before.
// With `facts`, the report's facts file: its lines appended since the last import are given to
// their runs.
SourceSummary import_source(Database& db, SourceFile& file, const std::string& imported_at,
                            SourceFile* facts = nullptr);

// "PATH: 3 runs stored, 120 already stored (read again from the start: REASON)", in the user's
// language; `path` is the file's path as shown.
Text summary_line(const SourceSummary& summary, const Text& path);

// How much of the file's start and of the bytes before the stored offset are hashed.
inline constexpr std::size_t kCheckBytes = 4096;

}  // namespace kadmar
