#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kadmar::test {

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const char* prefix = "kadmar") {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace kadmar::test
