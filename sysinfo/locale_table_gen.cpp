// Build tool: writes the locale table (sysinfo/locale_table.h) from the toolkit's own locale
// data, so that the program reads regional settings without loading the toolkit and the window
// and the batch run take them from one source.
//   kadmar-locale-table OUTPUT.cpp
#include <QDate>
#include <QHash>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Key = std::tuple<int, int, int>;  // language, script, territory

struct Pool {
    std::u16string chars;
    std::map<std::u16string, std::uint32_t> seen;
    std::uint32_t add(const QString& s) {
        std::u16string t = s.toStdU16String();
        if (t.size() > 255) {
            std::fprintf(stderr, "locale text longer than 255 units\n");
            std::exit(1);
        }
        if (auto it = seen.find(t); it != seen.end()) return it->second;
        const std::uint32_t ref = std::uint32_t(chars.size()) << 8 | std::uint32_t(t.size());
        chars += t;
        seen.emplace(t, ref);
        return ref;
    }
};

Key key(const QLocale& l) {
    return {l.language(), l.script(), l.territory()};
}

using Codes = std::vector<std::pair<std::string, int>>;

// The table's rows, one per locale the toolkit lists, in its order.
struct Locales {
    QList<QLocale> list =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    std::map<Key, int> row_of;
    Locales() {
        for (int i = 0; i < list.size(); ++i) row_of[key(list[i])] = i;
    }
    // The row the toolkit makes of a locale name.
    int row(const QString& name) const {
        const auto it = row_of.find(key(QLocale(name)));
        if (it == row_of.end()) {
            std::fprintf(stderr, "%s resolves to no listed locale\n", qPrintable(name));
            std::exit(1);
        }
        return it->second;
    }
};

// Each locale's texts as references into the pool, one initializer per row.
std::string rows_of(const Locales& locales, Pool& pool) {
    std::string rows;
    const auto ref = [&](const QString& s) { return std::to_string(pool.add(s)) + ","; };
    for (const QLocale& l : locales.list) {
        std::string r = "{";
        r += ref(QLocale::languageToString(l.language()));
        r += ref(QLocale::territoryToString(l.territory()));
        r += ref(l.currencySymbol(QLocale::CurrencySymbol));
        r += ref(l.dateFormat(QLocale::LongFormat));
        r += ref(l.dateFormat(QLocale::ShortFormat));
        r += ref(l.timeFormat(QLocale::LongFormat));
        for (const QString& t : {l.amText(), l.pmText()})
            r += ref(t) + ref(t.toUpper()) + ref(t.toLower());
        r += ref(l.toString(1.1, 'g', QLocale::FloatingPointShortest));
        r += ref(l.groupSeparator());
        r += ref(l.zeroDigit());
        for (auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
            r += "{";
            for (int d = 1; d <= 7; ++d) r += ref(l.dayName(d, format));
            r += "},{";
            for (int m = 1; m <= 12; ++m) r += ref(l.monthName(m, format));
            r += "},";
        }
        rows += r + "},\n";
    }
    return rows;
}

// Codes, as the toolkit reads them: languages and territories in any case, scripts exactly.
struct CodeLists {
    Codes languages, territories, scripts;
};
CodeLists code_lists() {
    CodeLists c;
    const auto try_code = [&](const std::string& code) {
        const QString q = QString::fromStdString(code);
        if (int id = QLocale::codeToLanguage(q)) c.languages.emplace_back(code, id);
        if (int id = QLocale::codeToTerritory(q)) c.territories.emplace_back(code, id);
    };
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (char a : letters)
        for (char b : letters) {
            try_code({a, b});
            for (char d : letters) try_code({a, b, d});
        }
    std::set<std::string> numbers;  // territories may have numeric codes too
    for (int n = 0; n < 1000; ++n) {
        numbers.insert(std::to_string(n));
        numbers.insert(std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n));
    }
    for (const std::string& code : numbers)
        if (int id = QLocale::codeToTerritory(QString::fromStdString(code)))
            c.territories.emplace_back(code, id);
    for (int s = 1; s <= QLocale::LastScript; ++s) {
        const QString code = QLocale::scriptToCode(QLocale::Script(s));
        if (code.size() != 4) continue;
        c.scripts.emplace_back(code.toStdString(), s);
    }
    return c;
}

// Resolution: what the toolkit makes of language[_script][_territory], stored where it differs
// from the step before (see locale_table.cpp).
struct Resolution {
    std::vector<int> defaults = std::vector<int>(QLocale::LastLanguage + 1, 0);
    std::map<Key, int> matches;
};
Resolution resolution(const Locales& locales) {
    Resolution res;
    Codes territory_codes;
    for (int t = 1; t <= QLocale::LastTerritory; ++t) {
        const QString code = QLocale::territoryToCode(QLocale::Territory(t));
        if (!code.isEmpty()) territory_codes.emplace_back(code.toStdString(), t);
    }
    for (int lang = 2; lang <= QLocale::LastLanguage; ++lang) {
        const QString code = QLocale::languageToCode(QLocale::Language(lang));
        if (code.isEmpty() || QLocale::codeToLanguage(code) != lang) continue;
        const int base = res.defaults[lang] = locales.row(code);
        for (const auto& [tc, t] : territory_codes)
            if (int r = locales.row(code + "_" + QString::fromStdString(tc)); r != base)
                res.matches[{lang, 0, t}] = r;
        std::set<int> own;
        for (const QLocale& l : locales.list)
            if (l.language() == lang) own.insert(l.script());
        for (int s : own) {
            const QString with = code + "_" + QLocale::scriptToCode(QLocale::Script(s));
            const int script_base = res.matches[{lang, s, 0}] = locales.row(with);
            for (const auto& [tc, t] : territory_codes)
                if (int r = locales.row(with + "_" + QString::fromStdString(tc)); r != script_base)
                    res.matches[{lang, s, t}] = r;
        }
    }
    return res;
}

void write_codes(FILE* out, const char* name, Codes list) {
    std::sort(list.begin(), list.end());
    std::fprintf(out, "\nconst Code %s[] = {\n", name);
    for (const auto& [c, id] : list) std::fprintf(out, "{\"%s\", %d},\n", c.c_str(), id);
    std::fprintf(out, "};\nconst std::size_t %sCount = %zu;\n", name, list.size());
}

void write_table(FILE* out, const Locales& locales, const Pool& pool, const std::string& rows,
                 const CodeLists& codes, const Resolution& res) {
    std::fprintf(out,
                 "// Made by kadmar-locale-table from the toolkit's locale data; do not edit.\n"
                 "#include \"sysinfo/locale_table.h\"\n\nnamespace kadmar::locale_table {\n\n");
    std::fprintf(out, "const char16_t kPool[] = {");
    for (std::size_t i = 0; i < pool.chars.size(); ++i)
        std::fprintf(out, "%s%u,", i % 16 ? "" : "\n", unsigned(pool.chars[i]));
    std::fprintf(out, "0};\n\nconst Row kRows[] = {\n%s};\nconst std::size_t kRowCount = %zu;\n",
                 rows.c_str(), std::size_t(locales.list.size()));
    write_codes(out, "kLanguages", codes.languages);
    write_codes(out, "kTerritories", codes.territories);
    write_codes(out, "kScripts", codes.scripts);
    std::fprintf(out, "\nconst std::uint16_t kCRow = %d;\n", locales.row_of.at(key(QLocale::c())));
    std::fprintf(out, "\nconst std::uint16_t kLanguageRows[] = {");
    for (std::size_t i = 0; i < res.defaults.size(); ++i)
        std::fprintf(out, "%s%d,", i % 16 ? "" : "\n", res.defaults[i]);
    std::fprintf(out, "};\nconst std::size_t kLanguageRowCount = %zu;\n", res.defaults.size());
    std::fprintf(out, "\nconst Match kMatches[] = {\n");
    for (const auto& [k, r] : res.matches)
        std::fprintf(out, "{%d,%d,%d,%d},\n", std::get<0>(k), std::get<1>(k), std::get<2>(k), r);
    std::fprintf(
        out, "};\nconst std::size_t kMatchCount = %zu;\n\n}  // namespace kadmar::locale_table\n",
        res.matches.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    const Locales locales;
    Pool pool;
    const std::string rows = rows_of(locales, pool);
    const CodeLists codes = code_lists();
    const Resolution res = resolution(locales);
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    write_table(out, locales, pool, rows, codes, res);
    return std::fclose(out) == 0 ? 0 : 1;
}
