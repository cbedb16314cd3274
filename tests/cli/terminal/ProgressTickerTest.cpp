#include "cli/terminal/ProgressTicker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Ticks again and again until stopped, and a stop ends a long sleep at once.
TEST(ProgressTickerTest, TicksUntilStoppedAndAStopWakesIt) {
    std::mutex mutex;
    std::condition_variable ticked;
    int ticks = 0;
    cli::ProgressTicker ticker(
        [&] {
            {
                std::lock_guard lock(mutex);
                ++ticks;
            }
            ticked.notify_all();
        },
        1ms);
    ticker.start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(ticked.wait_for(lock, 10s, [&] { return ticks >= 3; }));
    }
    ticker.stop();
    int afterStop = 0;
    {
        std::lock_guard lock(mutex);
        afterStop = ticks;
    }
    ticker.stop(); // twice is safe
    std::lock_guard lock(mutex);
    EXPECT_EQ(ticks, afterStop); // nothing after stop() returned

    cli::ProgressTicker sleepy([] {}, std::chrono::hours(1));
    sleepy.start();
    const auto before = std::chrono::steady_clock::now();
    sleepy.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
}

} // namespace
