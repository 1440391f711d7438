#pragma once
// The operating-system services the report run needs besides the machine's facts. One
// implementation per OS (host_linux.cpp, host_win32.cpp); tests use fakes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/text.h"

namespace kadmar {

// The report's bytes for `text`: Windows-1251 on both OSes, whatever the system's code page, so
// that every machine can write one shared file. A character the code page lacks becomes "?".
std::string to_ansi(TextView text);

// Whether a line reached the file; when not, the OS's own words for why ("Permission denied").
struct Written {
    bool ok = true;
    Text reason;
    explicit operator bool() const { return ok; }
};

// Runs that share a report take turns: each holds this from its first line to its closing rule.
// The lock is one byte this far into the file, beyond any real size, so it never stands in the
// way of an append or of a program that only reads.
inline constexpr std::uint64_t kReportLockOffset = std::uint64_t{1} << 62;

// Held while it exists.
class ReportLock {
  public:
    virtual ~ReportLock() = default;
};

struct LockResult {
    enum class State {
        Held,
        TimedOut,    // another run kept it the whole wait
        Unlockable,  // the file takes no lock (`reason` says why)
        NoFile,      // not a file that can be written: its lines fail on their own
    };
    State state = State::NoFile;
    std::unique_ptr<ReportLock> lock;  // set when Held
    Text reason;
};

class Host {
  public:
    virtual ~Host() = default;
    // One open, one write of line + CR LF in the report encoding, one close. Only a regular file
    // is written; a write that stops part-way is taken back, so the file never keeps half a
    // line.
    virtual Written append_line(const Text& path, TextView line) = 0;
    // Waits up to `wait` for the report's lock, calling `between_tries` while it waits; never
    // blocks on anything that is not a regular file.
    virtual LockResult lock_report(const Text& path, std::chrono::milliseconds wait,
                                   const std::function<void()>& between_tries) = 0;
    virtual bool file_exists(const Text& path) = 0;  // a file, not a folder nor a device
    virtual Text program_folder() = 0;               // the folder holding the executable
    // Whether this user may create a file in `folder` (a read-only share or mount: not).
    virtual bool folder_writable(const Text& folder) = 0;
    // The user's own folder for documents: the home folder on Linux, Documents on Windows; ""
    // when there is none.
    virtual Text user_folder() = 0;
    virtual Text env(TextView name) = 0;             // name compared without case; "" when unset
    // Shows the finished report to the user without waiting for the viewer (Notepad on
    // Windows); nothing when the viewer was started, else why it could not be.
    virtual std::optional<Text> open_report(const Text& windows_dir, const Text& report_path) = 0;
    virtual char16_t path_separator() const = 0;  // what ends a folder path
    // One line on standard error where the process has one; never a question to the user.
    virtual void note(const Text& line) = 0;
};

// The real services of the OS this program was built for.
Host& system_host();

}  // namespace kadmar
