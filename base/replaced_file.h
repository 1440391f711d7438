#pragma once
// An output file replaced whole (-o FILE): the bytes go to a temporary file in FILE's folder,
// which is renamed over FILE only once everything is written. Until then FILE stays as it was,
// and the temporary file goes away on every other end: a failed write, discard(), the destructor,
// or an interrupt (SIGINT, SIGTERM, SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break and
// close). A reader never sees half a page, and a scheduled job that fails keeps yesterday's.
// One file per OS: replaced_file_linux.cpp, replaced_file_win32.cpp.
#include <memory>
#include <string_view>

#include "base/text.h"

namespace kadmar {

class ReplacedFile {
  public:
    explicit ReplacedFile(const Text& path);
    ~ReplacedFile();  // discards what was not committed
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Makes the temporary file; false with the reason in error().
    bool open();
    // All of `bytes`, or false with the reason in error().
    bool write(std::string_view bytes);
    // A write failed: what is in the temporary file is not whole, and commit() will not use it.
    bool failed() const;
    // On disk and renamed over the file (keeping the old file's permissions where it had some);
    // false with the reason in error(), the old file then as it was and no temporary file left.
    bool commit();
    // Removes the temporary file; the old file stays.
    void discard();
    // The system's words for the last failure.
    Text error() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace kadmar
