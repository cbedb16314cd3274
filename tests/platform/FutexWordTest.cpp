#include "platform/FutexWord.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The scheduler state letter of one of this process's threads ('S': asleep).
char ThreadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST(FutexWordTest, AWaitReturnsAtOnceWhenTheWordHasMovedOn) {
    platform::FutexWord word;
    const std::uint32_t seen = word.load();
    word.advanceAndWakeAll();
    EXPECT_EQ(word.load(), seen + 1);
    word.waitWhileEqual(seen); // would sleep for ever if it compared with anything else
}

TEST(FutexWordTest, OneAdvanceWakesEverySleeper) {
    platform::FutexWord word;
    const std::uint32_t seen = word.load();
    std::atomic<int> woken{0};
    std::array<std::atomic<pid_t>, 3> tids{};
    std::array<std::jthread, 3> sleepers;
    for (std::size_t i = 0; i < sleepers.size(); ++i) {
        sleepers[i] = std::jthread([&, i] {
            tids[i] = static_cast<pid_t>(::syscall(SYS_gettid));
            word.waitWhileEqual(seen);
            ++woken;
        });
    }
    // The wake must reach threads that are asleep in the kernel, not only ones still on their
    // way there: wait until all three sleep.
    const auto allAsleep = [&] {
        for (const auto& tid : tids) {
            if (tid == 0 || ThreadState(tid) != 'S') {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(Eventually(allAsleep, 10s));
    EXPECT_EQ(woken, 0);

    word.advanceAndWakeAll();
    for (auto& sleeper : sleepers) {
        sleeper.join();
    }
    EXPECT_EQ(woken, 3);
}

} // namespace
