#pragma once
// Fakes shared by the tests: a window that records what the logic did to it, and a host whose
// files live in memory.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/view.h"

namespace kadmar::test {

class FakeView : public View {
  public:
    Text text(Control c) const override;
    void set_text(Control c, const Text& t) override { texts[c] = t; }
    void append_text(Control c, TextView more) override { texts[c] += more; }
    int value(Control c) const override;
    void set_value(Control c, int v) override { values[c] = v; }
    void beep() override { ++beeps; }
    void message(const Text& t) override { messages.push_back(t); }
    std::optional<Text> browse_folder(const Text& start) override {
        browse_starts.push_back(start);
        return browse_answer;
    }
    void close() override { ++closes; }
    void repaint() override { ++repaints; }

    std::map<Control, Text> texts;
    std::map<Control, int> values;
    std::vector<Text> messages;
    std::vector<Text> browse_starts;
    std::optional<Text> browse_answer;  // nullopt: the user cancels
    int beeps = 0, closes = 0, repaints = 0;
};

// Files are UTF-16 texts in memory (lines go to the host as UTF-8); a path under an "unwritable"
// prefix fails every write, and the check before one, with `unwritable_reason`. Locks are granted
// as `lock_state` says; events record when.
class FakeHost : public Host {
  public:
    std::string encode(TextView text) override { return to_utf8(text); }
    Written append(const Text& path, std::string_view bytes) override;
    Written can_append(const Text& path) override;
    LockResult lock_report(const Text& path, std::chrono::milliseconds wait,
                           const std::function<void()>& between_tries) override;
    void note(const Text& line) override {
        notes.push_back(line);
        events.push_back(u"note");
    }
    bool file_exists(const Text& path) override { return files.count(path) != 0; }
    std::optional<std::uint64_t> file_size(const Text& path) override {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return to_utf8(it->second).size();  // the bytes append() was given
    }
    Text program_folder() override { return program; }
    Text env(TextView name) override;
    std::optional<Text> open_report(const Text& windows_dir, const Text& path) override {
        opened.push_back(windows_dir + u"|" + path);
        events.push_back(u"open");
        return open_refusal;
    }
    bool folder_writable(const Text& folder) override {
        return !(folder + separator).starts_with(unwritable_prefix);
    }
    Text user_folder() override { return home; }
    char16_t path_separator() const override { return separator; }

    std::map<Text, Text> files;
    std::map<Text, Text> environment;  // names in any case
    Text program = u"/opt/kadmar";
    Text unwritable_prefix = u"/readonly/";
    char16_t separator = u'/';
    Text unwritable_reason = u"Permission denied";
    LockResult::State lock_state = LockResult::State::Held;
    bool lock_appends = false;  // the lock's handle writes the run, as the real hosts' do
    std::vector<std::chrono::milliseconds> lock_waits;  // one per lock asked for
    std::vector<Text> opened;
    std::optional<Text> open_refusal;  // why the report cannot be opened; nothing: it opens
    Text home = u"/home/anna";
    std::vector<Text> notes;
    std::vector<std::size_t> appends;  // the lines of each append, in order
    // "open", "note", "lock", "unlock" and "write" in the order they happened.
    std::vector<Text> events;
};

std::string read_file(const std::string& path);
std::string utf8(const Text& t);
Text u16(const std::string& s);

}  // namespace kadmar::test
