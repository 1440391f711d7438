// Writes the register's table for the Windows program from Debian's ieee-data files:
//   kadmar-maker-table OUTPUT.cpp FOLDER
// A FOLDER without the files gives an empty table, and the program names no maker.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "net/maker_register.h"

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A C string literal of the bytes, with octal escapes for everything but plain ASCII.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kadmar-maker-table OUTPUT.cpp FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[2]) + "/";
    kadmar::MakerRegister r;
    for (const char* file : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"})
        r.add_csv(file_text(folder + file));
    r.finish();
    const auto date = kadmar::register_date(file_text(folder + ".lastupdate"));
    std::string out = "// Written by kadmar-maker-table from " + folder + "; not to be edited.\n";
    out += "#include \"net/maker_table.h\"\n\nnamespace kadmar {\n\n";
    out += "const MakerEntry kMakerEntries[] = {\n";
    char buf[32];
    for (const auto e : r.entries) {
        std::snprintf(buf, sizeof buf, "0x%llxULL,\n", static_cast<unsigned long long>(e));
        out += buf;
    }
    out += "0};\nconst std::size_t kMakerEntryCount = " + std::to_string(r.entries.size()) + ";\n";
    out += "const char kMakerNames[] =\n";
    std::uint32_t at = 0;
    std::string offsets;
    for (const auto& n : r.names) {
        out += literal(n + '\0') + "\n";
        offsets += std::to_string(at) + ",\n";
        at += static_cast<std::uint32_t>(n.size() + 1);
    }
    out += "\"\";\nconst std::uint32_t kMakerNameAt[] = {\n" + offsets + "0};\n";
    out += "const std::size_t kMakerNameCount = " + std::to_string(r.names.size()) + ";\n";
    out +=
        "const char kMakerDate[] = " + literal(date.value_or("")) + ";\n\n}  // namespace kadmar\n";
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f << out;
    return f ? 0 : 1;
}
