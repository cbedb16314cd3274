#pragma once

#include <chrono>
#include <thread>

// Waits for a condition that another thread brings about, giving up after `limit`. The limit
// is a generous bound for a failing test, never a timing expectation.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
