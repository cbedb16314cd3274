#include "cli/upload/RateEstimate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A QSPI-like upload on a line of 23040 bytes a second: every 8192-byte block is confirmed at
// once when its answer comes, after its packet's exchange; the meter samples every 0.1 s.
TEST(RateEstimateTest, StepwiseConfirmationsGiveASteadyRateAndATimeLeftThatDoesNotJump) {
    constexpr double kLine = 23040.0;
    constexpr std::uint64_t kTotal = 40 * 8192;
    const double blockSeconds = 8192.0 / kLine + 0.02; // data, plus the packet's exchange
    const double trueRate = 8192.0 / blockSeconds;
    cli::RateEstimate estimate(kLine);
    std::optional<double> lastLeft;
    for (int tick = 0; tick * 0.1 < 40 * blockSeconds; ++tick) {
        const double t = tick * 0.1;
        const auto blocks = static_cast<std::uint64_t>(std::floor(t / blockSeconds));
        const std::uint64_t taken = blocks * 8192;
        estimate.add(t, taken, kTotal);
        const auto rate = estimate.bytesPerSecond();
        const auto left = estimate.secondsLeft();
        if (t < cli::RateEstimate::kLeastSpanSeconds) {
            EXPECT_FALSE(rate) << t;
            continue;
        }
        ASSERT_TRUE(rate && left) << t;
        EXPECT_LE(*rate, kLine);
        if (t >= 3.0) {
            EXPECT_NEAR(*rate, trueRate, 0.12 * trueRate) << t;
            // Between two samples 0.1 s apart the time left goes down by about 0.1 s, not by a
            // block's worth (0.36 s) when an answer comes, and it is about right.
            EXPECT_NEAR(*left, *lastLeft - 0.1, 0.05) << t;
            EXPECT_NEAR(*left, static_cast<double>(kTotal - taken) / trueRate, 1.0) << t;
        }
        lastLeft = left;
    }
}

TEST(RateEstimateTest, ABoardThatStopsAnsweringBringsTheRateDown) {
    cli::RateEstimate estimate(23040.0);
    double t = 0.0;
    for (std::uint64_t taken = 0; t < 5.0; t += 0.1, taken += 2048) {
        estimate.add(t, taken, 1 << 20);
    }
    const double before = *estimate.bytesPerSecond();
    EXPECT_NEAR(before, 20480.0, 200.0);
    const std::uint64_t stuck = 50 * 2048;
    for (const double end = t + 3.0; t < end; t += 0.1) {
        estimate.add(t, stuck, 1 << 20);
    }
    EXPECT_LT(*estimate.bytesPerSecond(), 0.5 * before);
}

TEST(RateEstimateTest, ABurstIntoTheKernelsBufferNeverShowsMoreThanTheLine) {
    cli::RateEstimate estimate(11520.0);
    estimate.add(0.0, 0, 211520);
    estimate.add(1.0, 200000, 211520); // what an unpaced device or a deep buffer might take
    ASSERT_TRUE(estimate.bytesPerSecond());
    EXPECT_DOUBLE_EQ(*estimate.bytesPerSecond(), 11520.0);
    EXPECT_DOUBLE_EQ(*estimate.secondsLeft(), 1.0);
}

TEST(RateEstimateTest, BytesTakenBackGiveNoNegativeRate) {
    cli::RateEstimate estimate(11520.0);
    estimate.add(0.0, 5000, 10000);
    estimate.add(1.5, 0, 10000); // a refused stream's line time taken back
    ASSERT_TRUE(estimate.bytesPerSecond());
    EXPECT_EQ(*estimate.bytesPerSecond(), 0.0);
    EXPECT_FALSE(estimate.secondsLeft()); // no rate, no time left
}

} // namespace
