/*
 * Forwards to to_ansi, so comparisons use the report writer's own conversion.
 */
#include "base/host.h"
#include "tests/base/code_page.h"

namespace kadmar::test {

std::string platform_cp1251(TextView text) {
    return to_ansi(text);
}

}  // namespace kadmar::test
