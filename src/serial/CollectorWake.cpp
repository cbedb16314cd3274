#include "serial/CollectorWake.h"

#include "platform/FutexWord.h"

namespace {

// A futex word rather than a mutex and condition variable: it needs no destruction, so a
// collector still running while the process ends finds it intact, and its wait never spins.
constinit platform::FutexWord s_count;

} // namespace

std::uint32_t CollectorWakeCount() {
    return s_count.load();
}

void WaitForCollectorWake(std::uint32_t seen) {
    s_count.waitWhileEqual(seen);
}

void WakeCollector() {
    s_count.advanceAndWakeAll();
}
