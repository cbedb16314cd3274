/*
 * Checks the progress line's text and the meter that draws it again and again on a terminal.
 * FormatProgressLine is tested from a table, by exact text. ProgressMeter draws from a thread of
 * its own, so its tests give it a RecordingSink and wait for an expected text to arrive instead of
 * sleeping for a fixed time. Sink and progress value are declared before the meter that refers to
 * them, so they outlive it.
 */
#include "cli/ProgressMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

// Progress runs from 0 to 1000, with 20 as the mark where sending begins; seconds is the time
// spent so far.
struct LineCase {
    const char* name;
    float progress;
    std::uint64_t total;
    double seconds;
    const char* expected;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatProgressLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(FormatProgressLineTest, ShowsBarPercentBytesRateAndTimeLeft) {
    const LineCase& c = GetParam();
    EXPECT_EQ(
        cli::FormatProgressLine(c.progress, c.total, std::chrono::duration<double>(c.seconds)),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatProgressLineTest,
    ::testing::Values(
        LineCase{"Idle", 0.0f, 1048576, 0.0,
                 "[------------------------------]   0%  0 B / 1.0 MiB  --/s  -:-- left"},
        // 20 is the value before the first byte goes out: nothing counted as sent yet.
        LineCase{"StartMark", 20.0f, 1048576, 0.0,
                 "[------------------------------]   2%  0 B / 1.0 MiB  --/s  -:-- left"},
        // Half of the 980 after the start mark: half of the bytes, 10 s in, 10 s to go.
        LineCase{
            "Half", 510.0f, 1048576, 10.0,
            "[###############---------------]  51%  512.0 KiB / 1.0 MiB  51.2 KiB/s  0:10 left"},
        LineCase{"MinutesLeft", 118.0f, 100000, 1.0,
                 "[###---------------------------]  11%  9.8 KiB / 97.7 KiB  9.8 KiB/s  0:09 left"},
        LineCase{
            "LongWait", 30.0f, 1048576, 10.0,
            "[------------------------------]   3%  10.4 KiB / 1.0 MiB  1.0 KiB/s  16:11 left"},
        LineCase{"Done", 1000.0f, 1048576, 20.0,
                 "[##############################] 100%  1.0 MiB / 1.0 MiB  51.2 KiB/s  0:00 left"},
        // The procedures may pass 1000 before their end; the window shows a full bar, so do we.
        LineCase{"PastTheEnd", 1980.0f, 1048576, 20.0,
                 "[##############################] 100%  1.0 MiB / 1.0 MiB  51.2 KiB/s  0:00 left"},
        LineCase{"Negative", -5.0f, 100, 1.0,
                 "[------------------------------]   0%  0 B / 100 B  --/s  -:-- left"},
        LineCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 100, 1.0,
                 "[------------------------------]   0%  0 B / 100 B  --/s  -:-- left"},
        LineCase{"EmptyImage", 1000.0f, 0, 1.0,
                 "[##############################] 100%  0 B / 0 B  --/s  -:-- left"}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

// Records what the meter writes and lets a test wait for a write that matches.
class RecordingSink {
public:
    void operator()(std::string_view text) {
        {
            // The lock covers the append only and is released before the notification, so a woken
            // waiter can take it at once.
            std::lock_guard lock(mutex_);
            text_ += text;
            ++writes_;
        }
        changed_.notify_all();
    }
    // Returns a copy made under the lock, as the meter's thread may append more at any moment.
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // Searches everything written since the start, so a text that came before the call is found
    // too, and false means the time ran out. A text that has occurred earlier cannot be used to
    // wait for a new one.
    bool waitFor(std::string_view needle, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout,
                                 [&] { return text_.find(needle) != std::string::npos; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    int writes_ = 0;
};

// Back to the first column, then the terminal's sequence for clearing to the end of the line.
constexpr std::string_view kErase = "\r\x1b[K";

TEST(ProgressMeterTest, ErasesTheBarBeforeALineAndAfterStop) {
    RecordingSink sink;
    // Atomic because the test changes it while the meter's thread reads it.
    std::atomic<float> progress{510.0f};
    cli::ProgressMeter meter([&](std::string_view t) { sink(t); }, true,
                             [&] { return progress.load(); }, 1000, 5ms);
    meter.start();
    ASSERT_TRUE(sink.waitFor(" 51%", 5s));

    meter.printLine("Timeout: no answer");
    const std::string afterLine = sink.text();
    const std::string expectedTail = std::string(kErase) + "Timeout: no answer\n";
    ASSERT_GE(afterLine.size(), expectedTail.size());
    EXPECT_EQ(afterLine.substr(afterLine.size() - expectedTail.size()), expectedTail);

    progress = 1000.0f;
    ASSERT_TRUE(sink.waitFor("100%", 5s));
    meter.stop();
    const std::string all = sink.text();
    // The bar comes back below the line, and the last thing written erases it.
    EXPECT_NE(all.find("100%", all.find("Timeout: no answer\n")), std::string::npos);
    ASSERT_GE(all.size(), kErase.size());
    EXPECT_EQ(all.substr(all.size() - kErase.size()), kErase);
}

// With an hour between two drawings, stop can only return within 2 s if it interrupts the wait.
// The first drawing must not wait for the interval either, or "0%" would not show up within 5 s.
TEST(ProgressMeterTest, StopWakesASleepingThreadAtOnce) {
    RecordingSink sink;
    cli::ProgressMeter meter([&](std::string_view t) { sink(t); }, true, [] { return 0.0f; }, 1000,
                             std::chrono::hours(1));
    meter.start();
    ASSERT_TRUE(sink.waitFor("0%", 5s));
    const auto before = std::chrono::steady_clock::now();
    meter.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    meter.stop(); // a second stop is harmless
}

// With the terminal flag off, lines pass through without the erase sequence and the progress
// function is never called, as the count of reads shows. The inner block destroys the meter before
// the results are read.
TEST(ProgressMeterTest, WithoutATerminalOnlyLinesAreWritten) {
    RecordingSink sink;
    std::atomic<int> reads{0};
    {
        cli::ProgressMeter meter([&](std::string_view t) { sink(t); }, false,
                                 [&] {
                                     ++reads;
                                     return 500.0f;
                                 },
                                 1000, 1ms);
        meter.start();
        meter.printLine("Info: Firmware upload success !");
        meter.stop();
    }
    EXPECT_EQ(sink.text(), "Info: Firmware upload success !\n");
    EXPECT_EQ(reads.load(), 0);
}

} // namespace
