#pragma once
// A small file read whole with plain system calls: the kernel's own files (/proc, /sys) and the
// system's short configuration files, asked on every run.
#include <string>

namespace kadmar {

// The file's bytes; empty when it cannot be opened or read.
std::string read_small_file(const char* path);
inline std::string read_small_file(const std::string& path) {
    return read_small_file(path.c_str());
}

}  // namespace kadmar
