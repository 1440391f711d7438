// Debian's ieee-data, read at the first lookup of a run that asks for makers.
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/bounded.h"
#include "net/maker_register.h"

namespace kadmar {
namespace {

constexpr const char* kFolder = "/usr/share/ieee-data/";

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Never destroyed: a worker reading it ahead may still be at it when the program ends.
const MakerRegister& system_register() {
    static MakerRegister* r = new MakerRegister;
    static std::once_flag read;
    std::call_once(read, [] {
        for (const char* file : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"})
            r->add_csv(file_text(std::string(kFolder) + file));
        r->finish();
    });
    return *r;
}

}  // namespace

void read_mac_register_ahead() {
    start_worker([] { system_register(); });
}

std::optional<std::string> mac_maker(const std::string& mac) {
    return maker_of(system_register(), mac);
}

std::optional<std::string> mac_register_date() {
    return register_date(file_text(std::string(kFolder) + ".lastupdate"));
}

}  // namespace kadmar
