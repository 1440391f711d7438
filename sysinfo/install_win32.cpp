/*
 * Installs nothing: the collectors passed in stay as they were.
 */
#include "sysinfo/install.h"

namespace kadmar {

void install_sysinfo(Collectors&, View&, const CollectorOptions&) {}

}  // namespace kadmar
