/*
 * Runs the job on a detached std::thread; a failed start becomes false.
 */
#include <system_error>
#include <thread>

#include "base/detached.h"

namespace kadmar {

bool start_detached(std::function<void()> job) {
    try {
        // An exception that escapes the job itself ends the program, uncaught here.
        std::thread(std::move(job)).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace kadmar
