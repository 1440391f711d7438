#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/loaded_library_linux.h"
#include "base/messages.h"
#include "view/xlsx.h"
#include "view/xlsx_library.h"

namespace kadmar {
namespace {

bool bind(LoadedLibrary& lib, XlsxApi& api) {
    lib.bind(api.new_workbook, "workbook_new_opt");
    lib.bind(api.add_worksheet, "workbook_add_worksheet");
    lib.bind(api.add_format, "workbook_add_format");
    lib.bind(api.set_bold, "format_set_bold");
    lib.bind(api.set_num_format, "format_set_num_format");
    lib.bind(api.set_text_wrap, "format_set_text_wrap");
    lib.bind(api.set_align, "format_set_align");
    lib.bind(api.write_string, "worksheet_write_string");
    lib.bind(api.write_number, "worksheet_write_number");
    lib.bind(api.freeze_panes, "worksheet_freeze_panes");
    lib.bind(api.set_column, "worksheet_set_column");
    lib.bind(api.set_row, "worksheet_set_row");
    lib.bind(api.set_landscape, "worksheet_set_landscape");
    lib.bind(api.set_paper, "worksheet_set_paper");
    lib.bind(api.fit_to_pages, "worksheet_fit_to_pages");
    lib.bind(api.repeat_rows, "worksheet_repeat_rows");
    lib.bind(api.set_footer, "worksheet_set_footer");
    lib.bind(api.close, "workbook_close");
    lib.bind(api.error_text, "lxw_strerror");
    return lib.complete();
}

// Bound in the library loaded the first time a workbook is asked for, and kept: the runtime
// package's name first, then the development link other systems may have.
const XlsxApi* library() {
    static const std::optional<XlsxApi> loaded = []() -> std::optional<XlsxApi> {
        XlsxApi api;
        LoadedLibrary runtime("libxlsxwriter.so.4");
        if (bind(runtime, api)) return api;
        LoadedLibrary any("libxlsxwriter.so");
        if (bind(any, api)) return api;
        return std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

// A file of `dir` without a name, so that nothing is left behind however the program ends (a
// termination signal): O_TMPFILE where the file system has it, else a name removed at once.
// The library opens it by its /proc path.
int nameless_file(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string path = dir + "/kadmar-xlsx-XXXXXX";
    const int named = ::mkostemp(path.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(path.c_str());
    return named;
}

// The workbook in a file of the temporary folder, read back when it is closed.
class NamelessScratch final : public XlsxScratch {
  public:
    NamelessScratch(std::string dir, int fd)
        : dir_(std::move(dir)), fd_(fd), path_("/proc/self/fd/" + std::to_string(fd)) {}
    ~NamelessScratch() override {
        quiet(false);
        ::close(fd_);
    }
    const char* name() const override { return path_.c_str(); }
    const char* folder() const override { return dir_.c_str(); }
    std::variant<std::string, Text> bytes() override {
        std::string bytes;
        char buffer[1 << 16];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                return fill(tr(u"cannot write the workbook: %1"),
                            {from_utf8(std::strerror(errno))});
            if (n == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
        return bytes;
    }
    // Standard error sent nowhere while the library works.
    void quiet(bool on) override {
        std::fflush(stderr);
        if (on && saved_ < 0) {
            saved_ = ::dup(STDERR_FILENO);
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
            if (null >= 0) ::close(null);
        } else if (!on && saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

  private:
    std::string dir_;
    int fd_;
    std::string path_;
    int saved_ = -1;
};

}  // namespace

std::variant<std::unique_ptr<XlsxFile>, Text> start_xlsx() {
    const XlsxApi* api = library();
    if (api == nullptr)
        return from_utf8(missing_library("the xlsx library", "libxlsxwriter.so.4", "libxlsxwriter4"));
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    const int fd = nameless_file(dir);
    if (fd < 0) return fill(tr(u"cannot make a temporary file in %1"), {from_utf8(dir)});
    return start_library_xlsx(*api, std::make_unique<NamelessScratch>(std::move(dir), fd));
}

}  // namespace kadmar
