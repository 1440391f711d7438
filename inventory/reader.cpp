#include "inventory/reader.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include "base/cp1251.h"
#include "base/report_labels.h"
#include "inventory/digest.h"

namespace kadmar {
namespace {

// The kinds of line, in the order a run writes them: a line whose kind comes before the last
// one read belongs to another run.
enum class Kind : int {
    OrgHeader,
    Name,
    Inn,
    Kpp,
    Tel,
    Address,
    Stamp,
    DriveHeader,
    Drive,
    SystemHeader,
    Computer,
    DateSeparator,
    TimeSeparator,
    DecimalSeparator,
    ComputerName,
    WindowsDir,
    Language,
    Country,
    Currency,
    LongDate,
    DayName,
    ShortDayName,
    Screen,
    Os,
    Processor,
    PhysicalTotal,
    PhysicalAvailable,
    VirtualTotal,
    VirtualAvailable,
    LocalIp,
    ScanHeader,
    Host,
    FontHeader,
    Font,
    ClosingRule,
    Unknown,
};
constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::Unknown);

enum class Form {
    Whole,    // the line is the label
    Prefix,   // label, value
    Aligned,  // label, a fixed run of underscores, value
};

// Where a line's value goes, when it is a text or a memory figure of the record as written.
using OrgText = std::optional<std::string> InventoryRecord::Organization::*;
using SysText = std::optional<std::string> InventoryRecord::System::*;
using SysFigure = std::optional<std::uint64_t> InventoryRecord::System::*;

struct Shape {
    Kind kind;
    Form form;
    const char16_t* label;
    std::size_t underscores;
    const char* what;  // for problems
    OrgText org = nullptr;
    SysText sys = nullptr;
    SysFigure figure = nullptr;
};

Shape whole(Kind k, const char16_t* text, const char* what) {
    return {k, Form::Whole, text, 0, what};
}
Shape prefix(Kind k, const char16_t* text, const char* what) {
    return {k, Form::Prefix, text, 0, what};
}
Shape prefix(Kind k, const char16_t* text, const char* what, OrgText field) {
    return {k, Form::Prefix, text, 0, what, field};
}
Shape prefix(Kind k, const char16_t* text, const char* what, SysText field) {
    return {k, Form::Prefix, text, 0, what, nullptr, field};
}
Shape aligned(Kind k, const label::Aligned& a, const char* what) {
    return {k, Form::Aligned, a.label, a.underscores(), what};
}
Shape aligned(Kind k, const label::Aligned& a, const char* what, SysText field) {
    return {k, Form::Aligned, a.label, a.underscores(), what, nullptr, field};
}
Shape aligned(Kind k, const label::Aligned& a, const char* what, SysFigure field) {
    return {k, Form::Aligned, a.label, a.underscores(), what, nullptr, nullptr, field};
}

using Org = InventoryRecord::Organization;
using Sys = InventoryRecord::System;

// The lines as the report writes them, and the field each one fills.
const Shape kShapes[] = {
    whole(Kind::OrgHeader, label::kOrgHeader, "organization header"),
    prefix(Kind::Name, label::kName, "name line", &Org::name),
    prefix(Kind::Inn, label::kInn, "ИНН line", &Org::inn),
    prefix(Kind::Kpp, label::kKpp, "КПП line", &Org::kpp),
    prefix(Kind::Tel, label::kTel, "telephone line", &Org::tel),
    prefix(Kind::Address, label::kAddress, "address line", &Org::address),
    prefix(Kind::Stamp, label::kStamp, "date line"),
    whole(Kind::DriveHeader, label::kDriveHeader, "drive header"),
    whole(Kind::SystemHeader, label::kSystemHeader, "system header"),
    prefix(Kind::DateSeparator, label::kDateSeparator, "date separator line", &Sys::date_separator),
    prefix(Kind::TimeSeparator, label::kTimeSeparator, "time separator line", &Sys::time_separator),
    prefix(Kind::DecimalSeparator, label::kDecimalSeparator, "decimal separator line",
           &Sys::decimal_separator),
    aligned(Kind::ComputerName, label::kComputerName, "computer name line", &Sys::computer_name),
    aligned(Kind::WindowsDir, label::kWindowsDir, "Windows directory line", &Sys::windows_dir),
    aligned(Kind::Language, label::kLanguage, "language line", &Sys::language),
    aligned(Kind::Country, label::kCountry, "country line", &Sys::country),
    aligned(Kind::Currency, label::kCurrency, "currency line", &Sys::currency),
    aligned(Kind::LongDate, label::kLongDate, "long date line", &Sys::long_date),
    aligned(Kind::DayName, label::kDayName, "full day name line"),
    aligned(Kind::ShortDayName, label::kShortDayName, "short day name line"),
    aligned(Kind::Screen, label::kScreen, "screen line"),
    aligned(Kind::Os, label::kOs, "version line", &Sys::os),
    prefix(Kind::Processor, label::kProcessor, "processor line", &Sys::processor),
    aligned(Kind::PhysicalTotal, label::kPhysicalTotal, "total physical memory line",
            &Sys::physical_total_kb),
    aligned(Kind::PhysicalAvailable, label::kPhysicalAvailable, "available physical memory line",
            &Sys::physical_available_kb),
    aligned(Kind::VirtualTotal, label::kVirtualTotal, "total virtual memory line",
            &Sys::virtual_total_kb),
    aligned(Kind::VirtualAvailable, label::kVirtualAvailable, "available virtual memory line",
            &Sys::virtual_available_kb),
    prefix(Kind::LocalIp, label::kLocalIp, "local address line", &Sys::local_ip),
    whole(Kind::ScanHeader, label::kScanHeader, "scan header"),
    prefix(Kind::Host, label::kHost, "scan line"),
    whole(Kind::FontHeader, label::kFontHeader, "font header"),
    prefix(Kind::Font, label::kFont, "font line"),
    whole(Kind::ClosingRule, label::kClosingRule, "closing rule"),
};

const char* what(Kind k) {
    if (k == Kind::Drive) return "drive line";
    if (k == Kind::Computer) return "computer line";
    for (const auto& s : kShapes)
        if (s.kind == k) return s.what;
    return "line";
}

// The pieces of a drive line.
struct DriveLabels {
    std::string disk = cp1251_bytes(label::kDriveLetter);
    std::string type = cp1251_bytes(label::kDriveType);
    std::string fs = cp1251_bytes(label::kDriveFs);
    std::string free = cp1251_bytes(label::kDriveFree);
    std::string kb_name = cp1251_bytes(Text(label::kDriveKb) + label::kDriveName);
    std::string serial = "\t" + cp1251_bytes(label::kDriveSerial);
};

bool cyrillic_letter(unsigned char c) {
    return c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

// The first four bytes of what is at least four bytes long.
std::uint32_t head(std::string_view s) {
    std::uint32_t w;
    std::memcpy(&w, s.data(), 4);
    return w;
}

template <class Word>
Word word_at(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The n bytes at a and b are the same; compared a word at a time, the last word overlapping the
// one before (the labels are short: no call for it).
bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n < 4) return std::memcmp(a, b, n) == 0;
    if (n < 8)
        return word_at<std::uint32_t>(a) == word_at<std::uint32_t>(b) &&
               word_at<std::uint32_t>(a + n - 4) == word_at<std::uint32_t>(b + n - 4);
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (word_at<std::uint64_t>(a + i) != word_at<std::uint64_t>(b + i)) return false;
    return word_at<std::uint64_t>(a + n - 8) == word_at<std::uint64_t>(b + n - 8);
}

// What one pass over a line tells: bytes beyond ASCII, and a "?" anywhere.
struct LineBytes {
    bool beyond_ascii = false, question = false;
};
LineBytes scan(std::string_view s) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    std::uint64_t high = 0, marks = 0;
    auto word = [&](std::size_t at) {
        const auto w = word_at<std::uint64_t>(s.data() + at);
        const std::uint64_t x = w ^ (ones * '?');
        high |= w;
        marks |= (x - ones) & ~x & tops;  // a top bit where x has a zero byte, and none else
    };
    if (s.size() >= 8) {
        for (std::size_t i = 0; i + 8 < s.size(); i += 8) word(i);
        word(s.size() - 8);  // the last word may overlap the one before: no harm to a flag
        return {(high & tops) != 0, marks != 0};
    }
    for (const char c : s) {
        high |= static_cast<unsigned char>(c);
        marks |= c == '?';
    }
    return {(high & tops) != 0, marks != 0};
}

struct Labels {
    std::vector<std::string> shapes;  // kShapes' labels in Windows-1251
    std::vector<std::uint32_t> heads;  // their first four bytes, to pass over most at once
    DriveLabels drive;
    // By a line's second byte, the shapes whose label it may begin, and whether a drive line may
    // begin so: each line is compared with a few labels, not with all of them.
    std::array<std::vector<std::size_t>, 256> candidates;
    std::array<bool, 256> drive_candidate{};
    std::array<const Shape*, kKinds> by_kind{};  // none for a drive or computer line
    Labels() {
        for (const auto& s : kShapes) {
            shapes.push_back(cp1251_bytes(s.label));
            heads.push_back(head(shapes.back()));
            by_kind[static_cast<std::size_t>(s.kind)] = &s;
        }
        auto may_begin = [](unsigned char b, const std::string& label) {
            const auto l = static_cast<unsigned char>(label[1]);
            return l == b || (b == '?' && cyrillic_letter(l));
        };
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            for (std::size_t i = 0; i < shapes.size(); ++i)
                if (may_begin(byte, shapes[i])) candidates[byte].push_back(i);
            for (const auto* d : {&drive.disk, &drive.type, &drive.fs, &drive.free, &drive.kb_name})
                drive_candidate[byte] = drive_candidate[byte] || may_begin(byte, *d);
        }
    }
};

const Labels& labels() {
    static const Labels l;
    return l;
}

// `line` begins with `label`. A Windows of another code page writes "?" for each Cyrillic
// letter, so there "?" stands for any letter of the label; a line without "?" (not `marked`)
// begins with it only byte for byte.
bool starts_marked(std::string_view line, std::string_view label) {
    if (line.size() < label.size()) return false;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        const auto l = static_cast<unsigned char>(label[i]);
        if (c != l && !(c == '?' && cyrillic_letter(l))) return false;
    }
    return true;
}

bool starts(std::string_view line, std::string_view label, bool marked) {
    if (marked) return starts_marked(line, label);
    return line.size() >= label.size() && same_bytes(line.data(), label.data(), label.size());
}

std::size_t find_label(std::string_view line, std::string_view label, bool marked) {
    if (!marked) return line.find(label);
    for (std::size_t at = 0; at + label.size() <= line.size(); ++at) {
        at = line.find(label[0], at);
        if (at == std::string_view::npos) return at;
        if (starts(line.substr(at), label, true)) return at;
    }
    return std::string_view::npos;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// "2026-12-25T10:17:03+03:00", as a stamped run writes it.
bool iso8601_stamp(std::string_view s) {
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd+dd:dd";
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool ok = shape[i] == 'd'   ? digit(s[i])
                        : shape[i] == '+' ? s[i] == '+' || s[i] == '-'
                                          : s[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

std::optional<std::int64_t> integer(std::string_view s) {
    const bool minus = !s.empty() && s.front() == '-';
    if (minus) s.remove_prefix(1);
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (const char c : s) {
        if (!digit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return minus ? -v : v;
}

// Digits in groups, one separator between the groups whatever the locale made it: a no-break
// space, a blank, ",", ".", "'", or "?" where the code page lacked it.
std::optional<std::uint64_t> grouped_figure(std::string_view s) {
    if (s.empty() || !digit(s.front()) || !digit(s.back())) return std::nullopt;
    std::string_view separator;
    std::uint64_t v = 0;
    int digits = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (digit(s[i])) {
            if (++digits > 19) return std::nullopt;
            v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && !digit(s[j])) ++j;
        const std::string_view sep = s.substr(i, j - i);
        if (sep.size() > 3 || (!separator.empty() && sep != separator)) return std::nullopt;
        separator = sep;
        i = j;
    }
    return v;
}

std::string utf8(std::string_view bytes) {
    std::string out;
    append_cp1251_as_utf8(out, bytes);
    return out;
}

// " Диск: " letter TAB, " Тип: " code TAB, " Ф.С.: " fs TAB, "Своб.: " figure, " Кб.",
// " Имя :    " name TAB, " SN: " serial; every piece but the two in the middle may be missing.
std::optional<InventoryDrive> drive_line(std::string_view line, bool marked) {
    const DriveLabels& L = labels().drive;
    const std::size_t middle = find_label(line, L.kb_name, marked);
    if (middle == std::string_view::npos) return std::nullopt;
    const std::string_view left = line.substr(0, middle);
    const std::string_view right = line.substr(middle + L.kb_name.size());
    InventoryDrive d;
    std::size_t at = 0;
    auto rest = [&] { return left.substr(at); };
    // A value ends at the first TAB that the next piece, or the name, follows.
    auto value_to_tab =
        [&](std::initializer_list<const std::string*> next) -> std::optional<std::string_view> {
        for (std::size_t t = left.find('\t', at); t != std::string_view::npos;
             t = left.find('\t', t + 1)) {
            const std::string_view after = left.substr(t + 1);
            bool ok = after.empty();
            for (const auto* n : next) ok = ok || starts(after, *n, marked);
            if (!ok) continue;
            const std::string_view v = left.substr(at, t - at);
            at = t + 1;
            return v;
        }
        return std::nullopt;
    };
    if (starts(rest(), L.disk, marked)) {
        at += L.disk.size();
        const auto v = value_to_tab({&L.type, &L.fs, &L.free});
        if (!v) return std::nullopt;
        d.drive = utf8(*v);
    }
    if (starts(rest(), L.type, marked)) {
        at += L.type.size();
        const std::size_t t = left.find('\t', at);
        if (t == std::string_view::npos) return std::nullopt;
        d.type = integer(left.substr(at, t - at));
        if (!d.type) return std::nullopt;
        at = t + 1;
    }
    if (starts(rest(), L.fs, marked)) {
        at += L.fs.size();
        const auto v = value_to_tab({&L.free});
        if (!v) return std::nullopt;
        d.fs = utf8(*v);
    }
    if (starts(rest(), L.free, marked)) {
        d.free_kb = grouped_figure(left.substr(at + L.free.size()));
        if (!d.free_kb) return std::nullopt;
        at = left.size();
    }
    if (at != left.size()) return std::nullopt;
    if (!right.empty() && right.back() == '\t') {
        d.name = utf8(right.substr(0, right.size() - 1));
        return d;
    }
    const std::size_t sn = right.rfind(L.serial);
    if (sn == std::string_view::npos) return std::nullopt;
    d.serial = integer(right.substr(sn + L.serial.size()));
    if (!d.serial) return std::nullopt;
    d.name = utf8(right.substr(0, sn));
    return d;
}

bool drive_start(std::string_view line, bool marked) {
    const DriveLabels& L = labels().drive;
    return starts(line, L.disk, marked) || starts(line, L.type, marked) ||
           starts(line, L.fs, marked) || starts(line, L.free, marked) ||
           starts(line, L.kb_name, marked);
}

struct Classified {
    Kind kind = Kind::Unknown;
    std::string_view value;
    unsigned codes = 0;  // the labels ИНН, КПП, ТЕЛ that a line of "?" letters may be
};

// The drive of a drive line goes to `drive`, outside the small result that every line returns.
// `marked`: the line has a "?".
Classified classify(std::string_view line, bool marked, const Labels& L,
                    std::optional<InventoryDrive>& drive) {
    Classified c;
    if (line.size() < 4) return c;  // shorter than any label
    const auto second = static_cast<unsigned char>(line[1]);
    if (L.drive_candidate[second] && drive_start(line, marked) &&
        (drive = drive_line(line, marked))) {
        c.kind = Kind::Drive;
        return c;
    }
    for (const std::size_t i : L.candidates[second]) {
        const Shape& s = kShapes[i];
        // Past the three codes a later match changes nothing: the first one stands.
        if (c.kind != Kind::Unknown && s.kind > Kind::Tel) break;
        const std::string& label = L.shapes[i];
        if (marked ? !starts_marked(line, label)
                   : head(line) != L.heads[i] || line.size() < label.size() ||
                         !same_bytes(line.data(), label.data(), label.size()))
            continue;
        std::string_view value = line.substr(label.size());
        if (s.form == Form::Whole && !value.empty()) continue;
        if (s.form == Form::Aligned) {
            const auto n = s.underscores;
            if (value.size() < n || value.substr(0, n).find_first_not_of('_') != value.npos)
                continue;
            value.remove_prefix(n);
        }
        if (s.kind == Kind::Inn || s.kind == Kind::Kpp || s.kind == Kind::Tel) {
            c.codes |= 1u << (static_cast<int>(s.kind) - static_cast<int>(Kind::Inn));
            if (c.kind != Kind::Unknown) continue;
        } else if (c.kind != Kind::Unknown) {
            break;
        }
        c.kind = s.kind;
        c.value = value;
    }
    return c;
}

// Bytes of a UTF-8 text beyond ASCII, with no byte out of place. Windows-1251 text almost never
// is: its letters are bytes from 0xC0 that no continuation byte (0x80 to 0xBF) follows.
bool utf8_beyond_ascii(std::string_view s) {
    bool beyond = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                              : b >= 0xE0 && b <= 0xEF ? 3
                              : b >= 0xF0 && b <= 0xF4 ? 4
                                                       : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
            (b == 0xF4 && b1 > 0x8F))
            return false;  // overlong, a surrogate, beyond U+10FFFF
        beyond = true;
        i += n;
    }
    return beyond;
}

std::string quoted(std::string_view bytes) {
    constexpr std::size_t shown = 60;
    std::string out = "\"" + utf8(bytes.substr(0, shown));
    if (bytes.size() > shown) out += "…";
    return out + "\"";
}

std::string at_line(std::size_t n) {
    return "line " + std::to_string(n) + ": ";
}

}  // namespace

struct InventoryReader::Run {
    InventoryRecord record;
    InventorySpan span;
    std::size_t last_line = 0;
    std::bitset<kKinds> seen;
    int last = -1;  // the kind of the last line taken
    int days = 0, short_days = 0;
    bool closed = false;
    std::size_t more = 0;            // problems past the limit
    std::size_t list_bytes = 0;      // of the drives', hosts' and fonts' texts
    std::bitset<kKinds> overflowed;  // a list that has left an item out

    // Whether one more item of `kind`'s list, with `bytes` of text, still fits; the first that
    // does not is named, and no later one of its kind is taken.
    bool fits(Kind kind, std::size_t size, std::size_t cap, std::size_t bytes, std::size_t n) {
        if (!overflowed[static_cast<int>(kind)] && size < cap &&
            list_bytes + bytes <= kMaxListBytes) {
            list_bytes += bytes;
            return true;
        }
        if (!overflowed[static_cast<int>(kind)]) {
            overflowed.set(static_cast<int>(kind));
            problem(at_line(n) + "one " + what(kind) + " too many for a run (" +
                    std::to_string(cap) + " at most, " + std::to_string(kMaxListBytes) +
                    " bytes of lists in all): it and the later ones are left out");
        }
        return false;
    }

    void problem(std::string text) {
        if (record.problems.size() + 1 < kMaxProblems)
            record.problems.push_back(std::move(text));
        else
            ++more;
    }

    // The kinds of line a run has once, whatever else it has.
    static bool required(Kind kind) {
        return !(kind == Kind::Stamp || kind == Kind::Drive || kind == Kind::Computer ||
                 kind == Kind::ScanHeader || kind == Kind::Host || kind == Kind::FontHeader ||
                 kind == Kind::Font || kind == Kind::DayName || kind == Kind::ShortDayName);
    }

    void missing() {
        static const std::bitset<kKinds> all_required = [] {
            std::bitset<kKinds> b;
            for (std::size_t k = 0; k < kKinds; ++k) b[k] = required(static_cast<Kind>(k));
            return b;
        }();
        if ((all_required & ~seen).none() && days == 7 && short_days == 7) return;
        std::string lacks;
        auto add = [&](const std::string& what) { lacks += (lacks.empty() ? "" : ", ") + what; };
        for (std::size_t k = 0; k < kKinds; ++k) {
            const auto kind = static_cast<Kind>(k);
            if (!required(kind) || seen[k]) continue;
            add(std::string("the ") + what(kind));
        }
        if (days < 7) add(std::to_string(7 - days) + " of the 7 full day name lines");
        if (short_days < 7) add(std::to_string(7 - short_days) + " of the 7 short day name lines");
        if (!lacks.empty()) problem("the run lacks " + lacks);
    }

    // Takes the line into the record, or says why not. A drive line's drive is `drive`.
    void take(const Classified& c, const Labels& L, std::optional<InventoryDrive>& drive,
              std::string_view line, std::size_t n) {
        if (!admitted(c, line, n)) return;
        const Shape* shape = L.by_kind[static_cast<std::size_t>(c.kind)];
        if (shape && take_field(*shape, c, n)) return;
        take_other(c, drive, line, n);
    }

    // Whether the line may be taken where it stands: a line of the report, in the report's
    // order, not a second one of a kind a run has once. Says why not.
    bool admitted(const Classified& c, std::string_view line, std::size_t n) {
        const int k = static_cast<int>(c.kind);
        if (c.kind == Kind::Unknown) {
            problem(at_line(n) + "not a line of the report: " + quoted(line));
            return false;
        }
        if (k < last) {
            const std::string kind = what(c.kind);
            problem(at_line(n) + (kind[0] == 'a' || kind[0] == 'o' ? "an " : "a ") + kind +
                    " after the " + what(static_cast<Kind>(last)) + ": " + quoted(line));
            return false;
        }
        const bool repeats = c.kind == Kind::Drive || c.kind == Kind::Host ||
                             c.kind == Kind::Font || (c.kind == Kind::DayName && days < 7) ||
                             (c.kind == Kind::ShortDayName && short_days < 7);
        if (seen[k] && !repeats) {
            problem(at_line(n) + "another " + what(c.kind) + ": " + quoted(line));
            return false;
        }
        seen.set(k);
        last = k;
        return true;
    }

    // A line whose field the shape names: its text, or its figure; false for another line.
    bool take_field(const Shape& shape, const Classified& c, std::size_t n) {
        if (shape.org) {
            record.organization.*(shape.org) = utf8(c.value);
            return true;
        }
        if (shape.sys) {
            record.system.*(shape.sys) = utf8(c.value);
            return true;
        }
        if (!shape.figure) return false;
        // An unread count is written as the label alone; 0 KB as "K" alone.
        if (c.value.empty()) return true;
        auto& slot = record.system.*(shape.figure);
        if (c.value.back() == 'K') {
            const auto figure = c.value.substr(0, c.value.size() - 1);
            slot = figure.empty() ? std::optional<std::uint64_t>(0) : grouped_figure(figure);
        }
        if (!slot) problem(at_line(n) + "no memory figure in the " + what(c.kind));
        return true;
    }

    // One host or font of the list its section opens; an item without the section's header is
    // taken too, and said so.
    void take_item(const Classified& c, std::optional<std::vector<std::string>>& list, Kind header,
                   std::size_t cap, std::size_t n) {
        if (!seen[static_cast<int>(header)])
            problem(at_line(n) + "a " + what(c.kind) + " without the " + what(header));
        if (!list) list.emplace();
        if (std::string v = utf8(c.value); fits(c.kind, list->size(), cap, v.size() + sizeof v, n))
            list->push_back(std::move(v));
    }

    void take_screen(const Classified& c, std::string_view line, std::size_t n) {
        // Without a screen the line holds " X " alone.
        const std::size_t x = c.value.find(" X ");
        const auto w = integer(c.value.substr(0, x));
        const auto h = x == c.value.npos ? std::nullopt : integer(c.value.substr(x + 3));
        if (w && h && *w >= 0 && *h >= 0)
            record.system.screen =
                InventoryScreen{static_cast<std::uint64_t>(*w), static_cast<std::uint64_t>(*h)};
        else if (c.value != " X ")
            problem(at_line(n) + "no resolution in the screen line: " + quoted(line));
    }

    // The lines that are not one field's text or figure.
    void take_other(const Classified& c, std::optional<InventoryDrive>& drive,
                    std::string_view line, std::size_t n) {
        auto& s = record.system;
        switch (c.kind) {
            case Kind::Stamp:
                // A stamped run whose clock gave no time has the label alone.
                if (iso8601_stamp(c.value))
                    record.stamped_at = utf8(c.value);
                else if (!c.value.empty())
                    problem(at_line(n) + "no date and time in the date line: " + quoted(line));
                break;
            case Kind::Drive: {
                InventoryDrive& d = *drive;
                const std::size_t bytes = (d.drive ? d.drive->size() : 0) +
                                          (d.fs ? d.fs->size() : 0) + d.name.size() + sizeof d;
                if (fits(c.kind, record.drives.size(), kMaxDrives, bytes, n))
                    record.drives.push_back(std::move(d));
                break;
            }
            case Kind::Computer:
                s.computer = utf8(line);
                break;
            case Kind::DayName:
                s.day_names[static_cast<std::size_t>(days++)] = utf8(c.value);
                break;
            case Kind::ShortDayName:
                s.short_day_names[static_cast<std::size_t>(short_days++)] = utf8(c.value);
                break;
            case Kind::Screen:
                take_screen(c, line, n);
                break;
            case Kind::ScanHeader:
                record.hosts.emplace();
                break;
            case Kind::Host:
                take_item(c, record.hosts, Kind::ScanHeader, kMaxHosts, n);
                break;
            case Kind::FontHeader:
                record.fonts.emplace();
                break;
            case Kind::Font:
                take_item(c, record.fonts, Kind::FontHeader, kMaxFonts, n);
                break;
            case Kind::ClosingRule:
                closed = true;
                missing();
                break;
            default:  // the headers
                break;
        }
    }
};

InventoryReader::InventoryReader(Sink sink)
    : sink_([sink = std::move(sink)](const InventoryRecord& r, const InventorySpan&) { sink(r); }) {
}
InventoryReader::InventoryReader(SpanSink sink) : sink_(std::move(sink)), spans_(true) {}

void InventoryReader::resume_at(std::uint64_t offset, std::size_t line, std::size_t runs) {
    offset_ = line_end_ = handed_end_ = offset;
    line_no_ = line > 0 ? line - 1 : 0;
    handed_line_ = line_no_ + 1;
    records_ = runs;
}
InventoryReader::~InventoryReader() = default;

void InventoryReader::start(bool headed) {
    run_ = std::make_unique<Run>();
    run_->record.line = line_no_;
    run_->span.begin = run_->span.end = line_end_;
    if (!headed)
        run_->problem(at_line(line_no_) +
                      "the run's first lines are missing: no organization header");
}

void InventoryReader::hand_over() {
    InventoryRecord& r = run_->record;
    r.complete = run_->closed && r.problems.empty();
    if (run_->more > 0)
        r.problems.push_back("and " + std::to_string(run_->more) + " more problems");
    r.run = ++records_;
    if (!r.complete) ++incomplete_;
    handed_end_ = run_->span.end;
    handed_line_ = run_->last_line + 1;
    sink_(r, run_->span);
    run_.reset();
}

void InventoryReader::line(std::string_view bytes, bool ended, bool cut, std::uint64_t end) {
    ++line_no_;
    const std::uint64_t hash = spans_ ? digest(bytes, ended ? 1 : 0) : 0;
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    // A UTF-8 line is read as the programs would have written it: in Windows-1251, "?" for what
    // the code page lacks. An editor's byte-order mark is no part of the line.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    const bool marked = bytes.starts_with(bom);
    if (marked) bytes.remove_prefix(bom.size());
    std::string recoded;
    LineBytes seen = scan(bytes);
    if (!seen.beyond_ascii) {
        if (marked) ++utf8_lines_;
    } else if (utf8_beyond_ascii(bytes)) {
        ++utf8_lines_;
        recoded = cp1251_bytes(from_utf8(bytes));
        bytes = recoded;
        seen.question = recoded.find('?') != std::string::npos;
    } else {
        ++cp1251_lines_;
    }
    // A NUL byte, which no program writes, ends a text for PostgreSQL and for C: it is read as
    // the one byte of the code page that stands for no character (U+FFFD), so the records,
    // and both engines, keep the texts on either side of it.
    const bool nul = bytes.find('\0') != std::string_view::npos;
    if (nul) {
        if (bytes.data() != recoded.data()) recoded.assign(bytes);
        std::replace(recoded.begin(), recoded.end(), '\0', '\x98');
        bytes = recoded;
    }
    const Labels& L = labels();
    drive_.reset();
    Classified c = classify(bytes, seen.question, L, drive_);
    if (c.kind == Kind::OrgHeader) {
        if (run_) {
            run_->problem(at_line(line_no_) + "a new run begins before this run's closing rule");
            hand_over();
        }
        start(true);
    } else if (!run_) {
        start(false);
    }
    Run& run = *run_;
    if (cut)
        run.problem(at_line(line_no_) + "longer than " + std::to_string(kMaxLineBytes) +
                    " bytes; the rest of it is passed over");
    if (!ended) run.problem(at_line(line_no_) + "the input ends inside this line");
    if (nul) run.problem(at_line(line_no_) + "a NUL byte, read as U+FFFD");
    if (c.kind == Kind::Unknown && run.last == static_cast<int>(Kind::SystemHeader))
        c.kind = Kind::Computer;  // the computer's name stands alone, without a label
    if (c.codes != 0) {
        // A "?" label may be any of the three: take the first of them not read yet.
        for (int k = 0; k < 3; ++k) {
            const auto kind = static_cast<Kind>(static_cast<int>(Kind::Inn) + k);
            if ((c.codes & (1u << k)) && !run.seen[static_cast<int>(kind)]) {
                c.kind = kind;
                break;
            }
        }
    }
    run.take(c, L, drive_, bytes, line_no_);
    line_end_ = end;
    run.span.end = end;
    if (spans_) run.span.hash = digest_combine(run.span.hash, hash);
    run.last_line = line_no_;
    if (c.kind == Kind::ClosingRule && run.closed) hand_over();
}

void InventoryReader::take(std::string_view piece) {
    const std::size_t room = kMaxLineBytes - pending_.size();
    if (piece.size() > room) {
        cut_ = true;
        piece = piece.substr(0, room);
    }
    pending_.append(piece);
}

void InventoryReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) {
            take(bytes);
            offset_ += bytes.size();
            return;
        }
        const std::string_view piece = bytes.substr(0, nl);
        bytes.remove_prefix(nl + 1);
        offset_ += nl + 1;
        if (pending_.empty() && !cut_ && piece.size() <= kMaxLineBytes) {
            line(piece, true, false, offset_);
            continue;
        }
        take(piece);
        line(pending_, true, cut_, offset_);
        pending_.clear();
        cut_ = false;
    }
}

void InventoryReader::finish() {
    if (!pending_.empty() || cut_) line(pending_, false, cut_, offset_);
    pending_.clear();
    cut_ = false;
    if (!run_) return;
    if (!run_->closed)
        run_->problem("the input ends at line " + std::to_string(line_no_) +
                      " before this run's closing rule");
    hand_over();
}

bool utf16_text(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
    bytes = bytes.substr(0, kUtf16Probe);
    if (bytes.size() < 16) return false;
    std::size_t zero[2] = {0, 0};
    for (std::size_t i = 0; i < bytes.size(); ++i) zero[i % 2] += bytes[i] == '\0';
    const std::size_t half = bytes.size() / 2;
    return (zero[0] * 4 >= half * 3 && zero[1] == 0) || (zero[1] * 4 >= half * 3 && zero[0] == 0);
}

std::vector<InventoryRecord> read_inventory_records(std::string_view bytes) {
    std::vector<InventoryRecord> out;
    InventoryReader reader([&](const InventoryRecord& r) { out.push_back(r); });
    reader.feed(bytes);
    reader.finish();
    return out;
}

}  // namespace kadmar
