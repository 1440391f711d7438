#pragma once
// A shared library loaded only for the feature that needs it (so that a batch run maps none of
// them), its functions bound by name. It stays loaded: some keep per-thread state that
// unloading would leave dangling.
#include <dlfcn.h>

namespace kadmar {

class LoadedLibrary {
  public:
    explicit LoadedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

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
