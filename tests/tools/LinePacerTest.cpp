#include <gtest/gtest.h>

#include "dovrik-sim/LinePacer.h"

namespace sim {
namespace {

using Clock = LinePacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const Clock::time_point t0 = Clock::time_point(std::chrono::hours(1));

TEST(DovrikSimLinePacer, UnpacedPassesEverythingAtOnce) {
    LinePacer pacer(0);
    EXPECT_FALSE(pacer.paced());
    EXPECT_EQ(pacer.allowance(t0, 65536), 65536u);
    pacer.pass(t0, 65536);
    EXPECT_EQ(pacer.allowance(t0, 65536), 65536u);
}

TEST(DovrikSimLinePacer, BurstsAreAboutTwoMillisecondsOfLineTime) {
    EXPECT_EQ(LinePacer(115200).allowance(t0, 1000), 23u); // 11520 bytes/s
    EXPECT_EQ(LinePacer(9600).allowance(t0, 1000), 1u);
    EXPECT_EQ(LinePacer(300).allowance(t0, 1000), 1u);
    EXPECT_EQ(LinePacer(115200).allowance(t0, 4), 4u);
}

TEST(DovrikSimLinePacer, NextBurstIsDueWhenTheLineWouldHaveCarriedThisOne) {
    LinePacer pacer(9600); // 960 bytes/s: 1041666 ns a byte
    pacer.pass(t0, 1);
    EXPECT_EQ(pacer.readyAt(), t0 + nanoseconds(1041666));
    EXPECT_EQ(pacer.allowance(t0 + microseconds(1041), 10), 0u);
    EXPECT_EQ(pacer.allowance(pacer.readyAt(), 10), 1u);
}

TEST(DovrikSimLinePacer, LateWakeUpsKeepTheAverageRate) {
    // 100 bursts, each taken 0.5 ms after it was due: still 100 bursts' worth of line time.
    LinePacer pacer(115200);
    Clock::time_point now = t0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_GT(pacer.allowance(now, 1000), 0u);
        pacer.pass(now, 23);
        now = pacer.readyAt() + microseconds(500);
    }
    EXPECT_EQ(pacer.readyAt(), t0 + nanoseconds(2300LL * 10 * 1'000'000'000 / 115200));
}

// Woken long after the first byte while bytes were waiting: in 100 ms the line carried 96 bytes at
// 960 bytes/s, so the 95 still owed pass at once and the run keeps its schedule.
TEST(DovrikSimLinePacer, LateWakeUpCatchesUpWithTheSchedule) {
    LinePacer pacer(9600);
    pacer.pass(t0, 1);
    const Clock::time_point late = t0 + milliseconds(100);
    EXPECT_EQ(pacer.allowance(late, 1000), 95u);
    EXPECT_EQ(pacer.allowance(late, 10), 10u);
    pacer.pass(late, 95);
    EXPECT_EQ(pacer.readyAt(), t0 + milliseconds(100));
}

TEST(DovrikSimLinePacer, AnIdleLineDoesNotSaveUpTime) {
    LinePacer pacer(9600);
    pacer.pass(t0, 1);
    pacer.idle();
    const Clock::time_point later = t0 + milliseconds(500);
    ASSERT_EQ(pacer.allowance(later, 100), 1u);
    pacer.pass(later, 1);
    EXPECT_EQ(pacer.readyAt(), later + nanoseconds(1041666));
}

// A line that runs dry after a few bytes is still busy with them: the next run starts once they
// are carried, not at once.
TEST(DovrikSimLinePacer, AnIdleLineStillCarriesWhatItTookLast) {
    LinePacer pacer(9600);
    pacer.pass(t0, 1);
    pacer.idle();
    EXPECT_EQ(pacer.allowance(t0, 100), 0u);
    EXPECT_EQ(pacer.allowance(t0 + microseconds(1041), 100), 0u);
    ASSERT_EQ(pacer.allowance(pacer.readyAt(), 100), 1u);
    pacer.pass(pacer.readyAt(), 1);
    EXPECT_EQ(pacer.readyAt(), t0 + nanoseconds(2 * 1041666));
}

// Writers of every size, the line found dry after every read (each read takes less than the
// reader asks for): a second's worth of bytes still takes the line's second, less the first burst.
TEST(DovrikSimLinePacer, NoWriteSizeBeatsTheLineRate) {
    for (const std::size_t write : {std::size_t{1}, std::size_t{64}, std::size_t{4096}}) {
        LinePacer pacer(115200); // 11520 bytes/s, bursts of 23 (2 ms)
        Clock::time_point now = t0;
        std::uint64_t passed = 0;
        while (passed < 11520) {
            const std::size_t n = pacer.allowance(now, write);
            if (n == 0) {
                now = pacer.readyAt();
                continue;
            }
            pacer.pass(now, n);
            pacer.idle();
            passed += n;
        }
        EXPECT_GE(now - t0, milliseconds(997)) << write;
        EXPECT_GE(pacer.readyAt() - t0, milliseconds(999))
            << write; // nanoseconds truncated per run
    }
}

} // namespace
} // namespace sim
