#pragma once
// The operating-system services the report run needs besides the machine's facts. One
// implementation per OS (host_linux.cpp, host_win32.cpp); tests use fakes.
#include <string>

#include "app/text.h"

namespace kadmar {

// The report's bytes for `text`: the ANSI code page on Windows, Windows-1251 on Linux. A
// character the code page lacks becomes "?".
std::string to_ansi(TextView text);

class Host {
  public:
    virtual ~Host() = default;
    // One open, one write of line + CR LF in the report encoding, one close. False on failure.
    virtual bool append_line(const Text& path, TextView line) = 0;
    virtual bool file_exists(const Text& path) = 0;  // a file, not a folder
    virtual Text program_folder() = 0;               // the folder holding the executable
    virtual Text env(TextView name) = 0;             // name compared without case; "" when unset
    // Shows the finished report to the user without waiting (Notepad on Windows).
    virtual void open_report(const Text& windows_dir, const Text& report_path) = 0;
    virtual char16_t path_separator() const = 0;  // what ends a folder path
};

// The real services of the OS this program was built for.
Host& system_host();

}  // namespace kadmar
