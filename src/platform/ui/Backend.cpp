/*
 * Holds the process's one back end in an atomic pointer, so a thread can read it without a lock;
 * installing another simply replaces it.
 */
#include "platform/ui/Backend.h"
#include "platform/UserMessage.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform::ui {

namespace {
std::atomic<Backend*> g_backend{nullptr};
} // namespace

void InstallBackend(Backend* backend) {
    g_backend.store(backend);
}

Backend* InstalledBackend() {
    return g_backend.load();
}

Backend& CurrentBackend() {
    Backend* backend = g_backend.load();
    if (backend == nullptr) {
        // A reference can't stand for "none", so the call ends here.
        platform::WriteErrorMessage("the windowing layer was used before a back end was installed");
        std::abort();
    }
    return *backend;
}

int GetSystemMetrics(int index) {
    return CurrentBackend().systemMetric(index);
}

} // namespace platform::ui
