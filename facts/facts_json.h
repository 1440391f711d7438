#pragma once
// The facts as one JSON object. A null field's reason is in the object's "unknown" member
// ({"serial":"needs root"}); the names of fields holding a placeholder in its "placeholders".
#include <string>

#include "facts/machine_facts.h"

namespace kadmar::facts {

void append_facts_json(std::string& out, const MachineFacts& facts);
std::string facts_json(const MachineFacts& facts);
// The software list alone as a JSON array ("[]" when there is none), as the facts hold it.
std::string software_list_json(const MachineFacts& facts);

}  // namespace kadmar::facts
