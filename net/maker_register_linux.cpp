// Debian's ieee-data, read at the first lookup of a run that asks for makers.
#include <fstream>
#include <iterator>
#include <mutex>

#include "net/maker_register.h"

namespace kadmar {
namespace {

constexpr const char* kFolder = "/usr/share/ieee-data/";

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const MakerRegister& system_register() {
    static MakerRegister r;
    static std::once_flag read;
    std::call_once(read, [] {
        for (const char* file : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"})
            r.add_csv(file_text(std::string(kFolder) + file));
        r.finish();
    });
    return r;
}

}  // namespace

std::optional<std::string> mac_maker(const std::string& mac) {
    return maker_of(system_register(), mac);
}

std::optional<std::string> mac_register_date() {
    return register_date(file_text(std::string(kFolder) + ".lastupdate"));
}

}  // namespace kadmar
