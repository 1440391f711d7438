#pragma once
// --names: the names of the scan's hosts as this machine finds them, for the facts and the record.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "net/host_names.h"

namespace kadmar {

// The hosts as a JSON array: for each its address, name, netbios, workgroup, mac and maker, an
// unknown one null.
std::string host_names_json(const std::vector<HostNames>& hosts);

// The facts object with the hosts as its member "hosts".
std::string with_hosts(std::string_view object, std::string_view hosts);

// The names of the answered addresses (numeric ones; a name typed for a prefix is none), asked of
// this machine's network within kNamesBound. Made before the run: it starts reading the MAC
// register then.
std::function<std::string(const std::vector<Text>& answered)> system_host_names();

}  // namespace kadmar
