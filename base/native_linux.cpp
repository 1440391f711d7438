// Text between the program and Linux: the report's Windows-1251 and the native strings of the
// locale's character set. Apart from the host so that the window module, which has no host, can
// pass paths too.
#include "base/native_linux.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/cp1251.h"
#include "base/host.h"

namespace kadmar {

namespace {

// Text as iconv takes it: the UTF-16 units in this machine's byte order.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

std::string utf16_bytes(TextView text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

Text from_utf16_bytes(std::string_view bytes) {
    Text out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

char16_t unit_at(const char* p) {
    char16_t unit;
    std::memcpy(&unit, p, 2);
    return unit;
}

// An open conversion of iconv, used by one caller at a time. Opening one costs more than
// converting a whole report, so each is opened once, at first use, and kept.
struct Conversion {
    explicit Conversion(iconv_t c) : cd(c) {}
    ~Conversion() { iconv_close(cd); }
    iconv_t cd;
    std::mutex busy;
};

Conversion* conversion(const char* to, const char* from) {
    static std::mutex opening;
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<Conversion>> opened;
    const std::lock_guard lock(opening);
    auto& c = opened[{to, from}];
    if (!c) {
        const iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
        c = std::make_unique<Conversion>(cd);
    }
    return c.get();
}

// Converts all of `in` with iconv from `from` to `to`. Where iconv stops at a sequence it cannot
// convert, `bad(at, left, out)` appends what stands for it and gives how many bytes it covers.
// False when iconv knows no such conversion.
template <class Bad>
bool convert(const char* to, const char* from, std::string in, std::string& out, Bad bad) {
    Conversion* c = conversion(to, from);
    if (c == nullptr) return false;
    const std::lock_guard lock(c->busy);
    iconv(c->cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start for each text
    char* at = in.data();
    std::size_t left = in.size();
    char buf[4096];
    while (left > 0) {
        char* o = buf;
        std::size_t o_left = sizeof buf;
        const std::size_t r = iconv(c->cd, &at, &left, &o, &o_left);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        const std::size_t skip = std::min(bad(at, left, out), left);  // EILSEQ or EINVAL
        at += skip;
        left -= skip;
    }
    return true;
}

// UTF-16 input: a character outside the target (a surrogate pair counts as one) becomes "?".
std::size_t question_mark(const char* at, std::size_t left, std::string& out) {
    out.push_back('?');
    const char16_t unit = unit_at(at);
    if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
        const char16_t next = unit_at(at + 2);
        if (next >= 0xDC00 && next <= 0xDFFF) return 4;
    }
    return 2;
}

// The locale's character set for iconv, or null where native strings are UTF-8: a UTF-8 locale,
// and the C locale, under which scripts and services pass UTF-8 that ASCII would not read.
const char* native_charset() {
    const char* cs = nl_langinfo(CODESET);
    if (cs == nullptr || *cs == '\0' || std::strcmp(cs, "UTF-8") == 0 ||
        std::strcmp(cs, "ANSI_X3.4-1968") == 0 || std::strcmp(cs, "ASCII") == 0)
        return nullptr;
    return cs;
}

}  // namespace

std::string to_ansi(TextView text) {
    // Windows-1251, so that reports from Windows and Linux machines can share one file; the
    // program's own table writes what iconv's would, with no converter to load.
    return cp1251_bytes(text);
}

Text from_native(std::string_view bytes) {
    const char* cs = native_charset();
    if (cs == nullptr) return from_utf8_escaped(bytes);
    std::string units;
    const bool ok = convert(
        kUtf16, cs, std::string(bytes), units, [](const char* at, std::size_t, std::string& out) {
            const char16_t kept = static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(*at));
            out.append(reinterpret_cast<const char*>(&kept), 2);
            return std::size_t{1};
        });
    return ok ? from_utf16_bytes(units) : from_utf8_escaped(bytes);
}

std::string to_native(TextView text) {
    const char* cs = native_charset();
    if (cs == nullptr) return to_utf8_escaped(text);
    std::string out;
    const bool ok = convert(
        cs, kUtf16, utf16_bytes(text), out, [](const char* at, std::size_t left, std::string& o) {
            const char16_t unit = unit_at(at);
            if (unit >= 0xDC80 && unit <= 0xDCFF) {  // a byte kept by from_native
                o.push_back(static_cast<char>(unit - 0xDC00));
                return std::size_t{2};
            }
            return question_mark(at, left, o);
        });
    return ok ? out : to_utf8_escaped(text);
}

}  // namespace kadmar
