#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// A 32-bit word that threads sleep on until it changes, built on the Linux futex (WaitOnAddress
// on Windows). A wait goes to the kernel at once: std::atomic::wait first spins and yields, which
// costs a sleeper that is woken thousands of times per upload more CPU than the wake itself.
// Constant-initialised and trivially destructible, so one at namespace scope is intact for a thread
// that is still running while the process ends.
class FutexWord {
public:
    constexpr FutexWord() = default;
    FutexWord(const FutexWord&) = delete;
    FutexWord& operator=(const FutexWord&) = delete;

    std::uint32_t load() const { return word_.load(); }
    // Advances the word by one and wakes every thread sleeping on it. Any thread.
    void advanceAndWakeAll();
    // Blocks until the word differs from `seen`; returns at once when it already does. A wake
    // that comes between the caller's read of `seen` and the sleep is not lost.
    void waitWhileEqual(std::uint32_t seen) const;

private:
    std::atomic<std::uint32_t> word_{0};
    // Threads inside waitWhileEqual: a wake with none skips the system call.
    mutable std::atomic<std::uint32_t> sleepers_{0};
};

} // namespace platform
