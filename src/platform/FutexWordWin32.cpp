#include "platform/FutexWord.h"

#include <windows.h>

namespace platform {

namespace {

// WaitOnAddress compares the word itself, so the atomic must be exactly the word.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

volatile void* Address(const std::atomic<std::uint32_t>& word) {
    return const_cast<std::atomic<std::uint32_t>*>(&word);
}

} // namespace

void FutexWord::advanceAndWakeAll() {
    word_.fetch_add(1);
    // As on Linux: a sleeper this load misses counted itself after the advance, and
    // WaitOnAddress then finds the new value and does not sleep.
    if (sleepers_.load() != 0) {
        ::WakeByAddressAll(const_cast<void*>(Address(word_)));
    }
}

void FutexWord::waitWhileEqual(std::uint32_t seen) const {
    sleepers_.fetch_add(1);
    // WaitOnAddress may also return without a change; the loop looks again.
    while (word_.load() == seen) {
        (void)::WaitOnAddress(Address(word_), &seen, sizeof seen, INFINITE);
    }
    sleepers_.fetch_sub(1);
}

} // namespace platform
