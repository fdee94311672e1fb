/*
 * Polls cond every 10 ms until it returns true or bound has passed on the steady clock. cond is
 * tried before each deadline check, so it gets one last try after the final sleep.
 */
#include "ChildProcess.h"

#include <thread>

namespace velmor::test {

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds bound)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace velmor::test
