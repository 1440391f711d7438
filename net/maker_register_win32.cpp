// The register as the table built into the program (maker_table_gen.cpp).
#include "net/maker_register.h"
#include "net/maker_table.h"

namespace kadmar {

std::optional<std::string> mac_maker(const std::string& mac) {
    return table_maker(mac);
}

void read_mac_register_ahead() {}

std::optional<std::string> mac_register_date() {
    return table_date();
}

}  // namespace kadmar
