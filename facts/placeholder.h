#pragma once
// Values firmware and makers leave where a real one belongs.
#include <string_view>

namespace kadmar::facts {

bool is_placeholder(std::string_view value);
bool is_placeholder_uuid(std::string_view uuid);  // "xxxxxxxx-xxxx-...", any case

}  // namespace kadmar::facts
