#pragma once
// The operating-system services the report run needs besides the machine's facts. One
// implementation per OS (host_linux.cpp, host_win32.cpp); tests use fakes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Runs that share a report take turns: each holds this while it appends its lines. The lock is
// one byte this far into the file, beyond any real size, so it never stands in the way of an
// append or of a program that only reads.
inline constexpr std::uint64_t kReportLockOffset = std::uint64_t{1} << 62;

// Held while it exists.
class ReportLock {
  public:
    virtual ~ReportLock() = default;
    // Appends `bytes` as Host::append does, through the lock's own handle, reads them back from
    // where they landed while the lock is still held, and lets the lock go: on a share that saves
    // the round trips of an open and a close while the lock is held. Bytes that read back
    // otherwise are a failed write (kReadBackDiffers), never written a second time: the one
    // that landed may be whole after all, and a copy would count as one more run.
    // nullopt where the lock's handle cannot write (then the host appends on a handle of its own).
    virtual std::optional<Written> append_and_release(std::string_view /*bytes*/) {
        return std::nullopt;
    }
    // The same, the lock kept until this object goes: for a run that writes a second file under it.
    virtual std::optional<Written> append_held(std::string_view /*bytes*/) { return std::nullopt; }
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
    // Of the whole call, the time spent opening the file (on a share a round trip or more): the
    // rest is the wait for the lock.
    std::chrono::steady_clock::duration opening{};
};

// Why a write failed whose bytes were taken by the system but do not read back as written.
inline constexpr char16_t kReadBackDiffers[] =
    u"The file does not read back what was written (it was not written again)";

// A random number from the system's own source (not the clock: machines cloned from one image
// boot with the same clock).
std::uint64_t system_random();

// The pauses between tries for a lock that others hold: from about 5 ms, doubling up to about
// 250 ms, each drawn at random from the upper half of its step, so that a thousand waiters spread
// out instead of asking in step. Plain arithmetic: usable in a signal handler.
class LockBackoff {
  public:
    static constexpr std::chrono::microseconds kFirst{5000}, kLast{250000};
    explicit LockBackoff(std::uint64_t seed) : state_(seed | 1) {}
    std::chrono::microseconds next() noexcept {
        const auto step = step_;
        step_ = std::min(step_ * 2, kLast);
        state_ ^= state_ << 13;  // xorshift64
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        const auto half = step.count() / 2;
        return std::chrono::microseconds(
            half + static_cast<long long>(state_ % static_cast<std::uint64_t>(half + 1)));
    }

  private:
    std::uint64_t state_;
    std::chrono::microseconds step_ = kFirst;
};

// A run's whole lines in the report's encoding, gathered before they are written. Filled from one
// thread; snapshot() may be read at any moment, from a signal handler too: bytes once published
// never move nor change until clear().
class GatheredBytes {
  public:
    GatheredBytes() = default;
    GatheredBytes(const GatheredBytes&) = delete;
    GatheredBytes& operator=(const GatheredBytes&) = delete;

    void add(std::string_view bytes) {
        const std::size_t size = size_.load();
        if (size + bytes.size() > capacity_) {
            // A new block with what is there; the old one stays, a reader may be in it.
            capacity_ = std::max({capacity_ * 2, size + bytes.size(), std::size_t{4096}});
            blocks_.push_back(std::make_unique<char[]>(capacity_));
            if (size > 0) std::memcpy(blocks_.back().get(), data_.load(), size);
            data_.store(blocks_.back().get());
        }
        std::memcpy(data_.load() + size, bytes.data(), bytes.size());
        size_.store(size + bytes.size());
    }
    // The size first: a size seen is never larger than the block seen after it holds.
    std::string_view snapshot() const noexcept {
        const std::size_t size = size_.load();
        const char* data = data_.load();
        return size == 0 ? std::string_view() : std::string_view(data, size);
    }
    void clear() {
        size_.store(0);
        data_.store(nullptr);
        capacity_ = 0;
    }

  private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t capacity_ = 0;
    std::atomic<char*> data_{nullptr};
    std::atomic<std::size_t> size_{0};
};

class Host {
  public:
    virtual ~Host() = default;
    // One open, one write of `bytes` (whole lines in the report encoding), one close. Only a
    // regular file is written; a write that stops part-way is taken back, so the file ends where
    // it did.
    virtual Written append(const Text& path, std::string_view bytes) = 0;
    // `text` in the report's encoding: to_ansi() (test fakes keep texts as they are).
    virtual std::string encode(TextView text) = 0;
    // One line and CR LF.
    Written append_line(const Text& path, TextView line) {
        return append(path, encode(line) + "\r\n");
    }
    // Whether append() could write to `path`, asked before a run gathers its lines: where the
    // file exists, that it opens for appending (and is a regular file); where it does not, that
    // its folder lets it be created. Nothing is created or written. A failure says why, in the
    // OS's words, as append() would.
    virtual Written can_append(const Text& path) = 0;
    // Waits up to `wait` for the report's lock (LockBackoff between tries), calling
    // `between_tries` while it waits; never blocks on anything that is not a regular file.
    virtual LockResult lock_report(const Text& path, std::chrono::milliseconds wait,
                                   const std::function<void()>& between_tries) = 0;
    // Until called again with nullptr, a termination signal first appends what `gathered` holds
    // to `path` under the report's lock (past `wait` without it, saying `timed_out_note`), then
    // ends the program. Where the OS sends no such signals, nothing.
    virtual void keep_for_termination(const Text& /*path*/, const GatheredBytes* /*gathered*/,
                                      std::chrono::milliseconds /*wait*/,
                                      const Text& /*timed_out_note*/) {}
    // Runs `work` whole: a termination signal that comes meanwhile takes effect after it.
    virtual void without_interruption(const std::function<void()>& work) { work(); }
    virtual bool file_exists(const Text& path) = 0;  // a file, not a folder nor a device
    // The size of the regular file at `path`; nothing for anything else or where it cannot be
    // told. Under the report's lock: where the run's bytes are about to go.
    virtual std::optional<std::uint64_t> file_size(const Text& /*path*/) { return std::nullopt; }
    virtual Text program_folder() = 0;               // the folder holding the executable
    // Whether this user may create a file in `folder` (a read-only share or mount: not).
    virtual bool folder_writable(const Text& folder) = 0;
    // The user's own folder for documents: the home folder on Linux, Documents on Windows; ""
    // when there is none.
    virtual Text user_folder() = 0;
    virtual Text env(TextView name) = 0;  // name compared without case; "" when unset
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
