/*
 * Leaves the collectors untouched: this install_net fills no slot.
 */
#include "net/install.h"

namespace kadmar {

void install_net(Collectors&, View&, const CollectorOptions&) {}

}  // namespace kadmar
