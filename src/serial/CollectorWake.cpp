#include "serial/CollectorWake.h"

#include <atomic>

namespace {

// An atomic rather than a mutex and condition variable: it needs no destruction, so a
// collector still running while the process ends finds it intact.
std::atomic<std::uint32_t> s_count{0};

} // namespace

std::uint32_t CollectorWakeCount() {
    return s_count.load();
}

void WaitForCollectorWake(std::uint32_t seen) {
    s_count.wait(seen);
}

void WakeCollector() {
    s_count.fetch_add(1);
    s_count.notify_all();
}
