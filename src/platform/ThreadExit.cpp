/*
 * Keeps each thread's registered calls in a thread_local list whose destructor runs them, first
 * registered first, as the thread ends.
 */
#include "platform/ThreadExit.h"

#include <utility>
#include <vector>

namespace platform {

namespace {

struct ExitCalls {
    std::vector<std::function<void()>> calls;
    ~ExitCalls() {
        for (const std::function<void()>& call : calls) {
            call();
        }
    }
};

thread_local ExitCalls t_exitCalls;

} // namespace

void CallAtThreadExit(std::function<void()> atExit) {
    t_exitCalls.calls.push_back(std::move(atExit));
}

} // namespace platform
