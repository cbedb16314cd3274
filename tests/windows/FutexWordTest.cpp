#include "platform/FutexWord.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

TEST(FutexWordWin32Test, AWaitReturnsAtOnceWhenTheWordHasMovedOn) {
    platform::FutexWord word;
    const std::uint32_t seen = word.load();
    word.advanceAndWakeAll();
    word.waitWhileEqual(seen); // would sleep for ever if it compared with anything else
    EXPECT_EQ(word.load(), seen + 1);
}

TEST(FutexWordWin32Test, OneAdvanceWakesEverySleeper) {
    platform::FutexWord word;
    const std::uint32_t seen = word.load();
    std::atomic<int> woken{0};
    {
        std::array<std::jthread, 3> sleepers;
        for (std::jthread& sleeper : sleepers) {
            sleeper = std::jthread([&] {
                word.waitWhileEqual(seen);
                ++woken;
            });
        }
        // Whether a sleeper is already asleep or not yet, the advance ends its wait.
        word.advanceAndWakeAll();
    }
    EXPECT_EQ(woken.load(), 3);
}

} // namespace
