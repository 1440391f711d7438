#include "ui/window.h"

namespace kadmar {

int run_window(int, char**) {
    return 0;
}

}  // namespace kadmar
