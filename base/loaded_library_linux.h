#pragma once
// A shared library loaded only for the feature that needs it (so that a batch run maps none of
// them), its functions bound by name. It stays loaded: some keep per-thread state that
// unloading would leave dangling.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kadmar {

// Whether KADMAR_WITHOUT_LIBRARIES (sonames between ":") names `soname`: a test's machine
// without the library, which only takes a library away.
inline bool library_taken_away(const char* soname) {
    const char* list = std::getenv("KADMAR_WITHOUT_LIBRARIES");
    if (list == nullptr) return false;
    const std::string names = std::string(":") + list + ":";
    return names.find(std::string(":") + soname + ":") != std::string::npos;
}

// What is said when an optional library is missing: the package that brings it, on Debian.
inline std::string missing_library(const char* what, const char* soname, const char* package) {
    return std::string(what) + " (" + soname + ") is not installed: install the package " +
           package;
}

class LoadedLibrary {
  public:
    explicit LoadedLibrary(const char* soname)
        : handle_(library_taken_away(soname) ? nullptr : ::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

    // `fn` bound to the library's function `name`; null when the library or the name is missing.
    template <class F>
    void bind(F& fn, const char* name) {
        fn = handle_ != nullptr ? reinterpret_cast<F>(::dlsym(handle_, name)) : nullptr;
        complete_ = complete_ && fn != nullptr;
    }
    // Loaded, with every function asked for so far.
    bool complete() const { return handle_ != nullptr && complete_; }

  private:
    void* handle_;
    bool complete_ = true;
};

}  // namespace kadmar
