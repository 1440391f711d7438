#pragma once
// The account running the program (--user only: a person's name is personal data).
#include <optional>
#include <string>

namespace kadmar::facts {

struct UserFacts {
    std::optional<std::string> name, domain;  // UTF-8; no domain on a machine of its own
};

UserFacts read_user();

}  // namespace kadmar::facts
