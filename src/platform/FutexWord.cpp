#include "platform/FutexWord.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace platform {

namespace {

// The kernel reads and compares the word itself, so the atomic must be exactly the word.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t* Address(const std::atomic<std::uint32_t>& word) {
    return reinterpret_cast<std::uint32_t*>(const_cast<std::atomic<std::uint32_t>*>(&word));
}

} // namespace

void FutexWord::advanceAndWakeAll() {
    word_.fetch_add(1);
    // Both sides are sequentially consistent: a sleeper that this load misses counted itself
    // after the advance, so the kernel's compare finds the new value and it does not sleep.
    if (sleepers_.load() != 0) {
        // Private: the word is never shared with another process. Fails only for a bad address.
        (void)::syscall(SYS_futex, Address(word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
                        0);
    }
}

void FutexWord::waitWhileEqual(std::uint32_t seen) const {
    sleepers_.fetch_add(1);
    // EAGAIN (the word already changed) and EINTR (a signal) end the sleep; the loop looks again.
    while (word_.load() == seen) {
        (void)::syscall(SYS_futex, Address(word_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
    sleepers_.fetch_sub(1);
}

} // namespace platform
