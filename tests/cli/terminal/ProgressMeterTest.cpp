#include "cli/terminal/ProgressMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using cli::ProgressFigures;

struct LineCase {
    const char* name;
    ProgressFigures figures;
    int columns;
    const char* expected;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatProgressLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(FormatProgressLineTest, ShowsBarPercentBytesRateAndTimeLeft) {
    const LineCase& c = GetParam();
    const std::string line = cli::FormatProgressLine(c.figures, c.columns);
    EXPECT_EQ(line, c.expected);
    if (c.columns > 0) {
        // Never as wide as the terminal: a wrapped bar would stay in the scrollback.
        EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatProgressLineTest,
    ::testing::Values(
        LineCase{
            "NothingTakenYet",
            {0, 1048576, {}, {}},
            0,
            "[------------------------------]   0%        0 B / 1.0 MiB        --/s  -:-- left"},
        LineCase{
            "Half",
            {524288, 1048576, 52428.8, 10.0},
            0,
            "[###############---------------]  50%  512.0 KiB / 1.0 MiB  51.2 KiB/s  0:10 left"},
        LineCase{
            "MinutesLeft",
            {10650, 1048576, 1065.0, 974.6},
            0,
            "[------------------------------]   1%   10.4 KiB / 1.0 MiB   1.0 KiB/s 16:15 left"},
        // A stream's line time may count a little past the total before the answer.
        LineCase{
            "PastTheEnd",
            {1100000, 1048576, 52428.8, 0.0},
            0,
            "[##############################] 100%    1.0 MiB / 1.0 MiB  51.2 KiB/s  0:00 left"},
        LineCase{"EmptyImage",
                 {0, 0, {}, {}},
                 0,
                 "[##############################] 100% 0 B / 0 B        --/s  -:-- left"},
        // A narrower terminal: the bar shrinks first, the figures stay whole.
        LineCase{"Narrow",
                 {524288, 1048576, 52428.8, 10.0},
                 70,
                 "[#########---------]  50%  512.0 KiB / 1.0 MiB  51.2 KiB/s  0:10 left"},
        // Too narrow for a bar: the figures alone, cut before the last column.
        LineCase{"VeryNarrow",
                 {524288, 1048576, 52428.8, 10.0},
                 40,
                 " 50%  512.0 KiB / 1.0 MiB  51.2 KiB/s  "}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

// From the first draw to the last the line keeps its length, so the bar keeps its width (at 60
// columns, where the figures leave the bar little room, the bar is there or not, never both).
TEST(FormatProgressLineTest, KeepsItsWidthFromTheFirstDrawToTheLast) {
    for (const std::uint64_t total :
         {std::uint64_t{900}, std::uint64_t{200000}, std::uint64_t{3} << 20}) {
        for (const int columns : {0, 60, 80}) {
            const std::size_t width = cli::FormatProgressLine({0, total, {}, {}}, columns).size();
            for (std::uint64_t taken = 0; taken <= total; taken += total / 97 + 1) {
                for (const double rate : {5.0, 1023.0, 11520.0, 23040.0, 117000.0}) {
                    const std::string line = cli::FormatProgressLine(
                        {taken, total, rate, static_cast<double>(total - taken) / rate}, columns);
                    ASSERT_EQ(line.size(), width) << line << " at " << columns;
                }
            }
        }
    }
}

TEST(FormatProgressReportTest, GivesShareBytesRateAndTimeLeftForALog) {
    EXPECT_EQ(cli::FormatProgressReport({40006, 100014, 10752.0, 5.6}),
              "tolvane: 40 % (40,006 of 100,014 bytes, 10.5 KiB/s, 0:06 left)");
    EXPECT_EQ(cli::FormatProgressReport({4096, 1048576, {}, {}}),
              "tolvane: 0 % (4,096 of 1,048,576 bytes)");
}

// Records what the meter writes and lets a test wait for a write that matches.
class RecordingSink {
public:
    void operator()(std::string_view text) {
        {
            std::lock_guard lock(mutex_);
            text_ += text;
            ++writes_;
        }
        changed_.notify_all();
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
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

constexpr std::string_view kErase = "\r\x1b[J";

// A source of figures that a test changes while the meter's thread reads it, and that counts
// the reads (one each tick).
class FiguresSource {
public:
    void set(std::uint64_t confirmed) { confirmed_ = confirmed; }
    ProgressFigures operator()() {
        {
            std::lock_guard lock(mutex_);
            ++reads_;
        }
        read_.notify_all();
        return {confirmed_.load(), 1000, {}, {}};
    }
    // Waits until `more` further ticks have read the figures.
    bool waitTicks(int more, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        const int target = reads_ + more;
        return read_.wait_for(lock, timeout, [&] { return reads_ >= target; });
    }
    // Waits until ticks have read the figures `total` times since the start, however many of
    // them came before the call (the first comes as the meter starts).
    bool waitReadsInAll(int total, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return read_.wait_for(lock, timeout, [&] { return reads_ >= total; });
    }

private:
    std::atomic<std::uint64_t> confirmed_{0};
    std::mutex mutex_;
    std::condition_variable read_;
    int reads_ = 0;
};

TEST(ProgressMeterTest, ErasesTheBarBeforeALineAndAfterStop) {
    RecordingSink sink;
    FiguresSource figures;
    figures.set(510);
    cli::ProgressMeter meter([&](std::string_view t) { sink(t); }, cli::ProgressMeter::Mode::Bar,
                             [&] { return figures(); }, {}, 5ms);
    meter.start();
    ASSERT_TRUE(sink.waitFor(" 51%", 5s));

    meter.printLine("Timeout: no answer");
    const std::string afterLine = sink.text();
    const std::string expectedTail = std::string(kErase) + "Timeout: no answer\n";
    ASSERT_GE(afterLine.size(), expectedTail.size());
    EXPECT_EQ(afterLine.substr(afterLine.size() - expectedTail.size()), expectedTail);

    figures.set(1000);
    ASSERT_TRUE(sink.waitFor("100%", 5s));
    meter.stop();
    const std::string all = sink.text();
    // The bar comes back below the line, and the last thing written erases it.
    EXPECT_NE(all.find("100%", all.find("Timeout: no answer\n")), std::string::npos);
    ASSERT_GE(all.size(), kErase.size());
    EXPECT_EQ(all.substr(all.size() - kErase.size()), kErase);
}

TEST(ProgressMeterTest, OutputSharingTheTerminalKeepsItsBytesAndHoldsTheBarUntilItsLineEnds) {
    RecordingSink sink; // both streams of one terminal, in the order they reach it
    FiguresSource figures;
    figures.set(300);
    cli::ProgressMeter meter([&](std::string_view t) { sink(t); }, cli::ProgressMeter::Mode::Bar,
                             [&] { return figures(); }, {}, 1ms);
    const cli::ProgressMeter::Sink trace = [&](std::string_view t) { sink(t); };
    meter.start();
    ASSERT_TRUE(sink.waitFor(" 30%", 5s));
    meter.printThrough(trace, "[SEND] update packet");
    const std::size_t unfinished = sink.text().size();
    figures.set(600);
    // Ticks pass; none may draw onto the unfinished line.
    ASSERT_TRUE(figures.waitTicks(3, 5s));
    EXPECT_EQ(sink.text().size(), unfinished);
    meter.printThrough(trace, ", send 20 byte \n");
    ASSERT_TRUE(sink.waitFor(" 60%", 5s));
    meter.stop();
    const std::string all = sink.text();
    EXPECT_NE(all.find(std::string(kErase) + "[SEND] update packet, send 20 byte \n"),
              std::string::npos)
        << all;
}

// An old Windows console shows escape codes as text: there the bar is drawn over with spaces.
TEST(ProgressMeterTest, APaddedBarCoversWhatItLeavesWithSpacesAndWritesNoEscapeCode) {
    RecordingSink sink;
    FiguresSource figures;
    figures.set(500);
    std::atomic<int> columns{0};
    cli::ProgressMeter meter([&](std::string_view t) { sink(t); },
                             cli::ProgressMeter::Mode::PaddedBar, [&] { return figures(); },
                             [&] { return columns.load(); }, 1ms);
    const std::string wide = cli::FormatProgressLine({500, 1000, {}, {}}, 0);
    const std::string narrow = cli::FormatProgressLine({500, 1000, {}, {}}, 30);
    ASSERT_LT(narrow.size(), wide.size());
    meter.start();
    ASSERT_TRUE(sink.waitFor(wide, 5s));
    // The console narrows: the next bar is shorter than the one it is drawn over.
    columns = 30;
    ASSERT_TRUE(figures.waitTicks(3, 5s));
    meter.printLine("Info: a box");
    // The bar comes back below the line, to be erased by the stop.
    ASSERT_TRUE(figures.waitTicks(2, 5s));
    meter.stop();

    const std::string all = sink.text();
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_NE(all.find("\r" + narrow + std::string(wide.size() - narrow.size(), ' ')),
              std::string::npos)
        << all;
    const std::string erase = "\r" + std::string(narrow.size(), ' ') + "\r";
    EXPECT_NE(all.find(erase + "Info: a box\n"), std::string::npos) << all;
    ASSERT_GE(all.size(), erase.size());
    EXPECT_EQ(all.substr(all.size() - erase.size()), erase);
}

TEST(ProgressMeterTest, StopWakesASleepingThreadAtOnce) {
    RecordingSink sink;
    cli::ProgressMeter meter([&](std::string_view t) { sink(t); }, cli::ProgressMeter::Mode::Bar,
                             [] {
                                 return ProgressFigures{0, 1000, {}, {}};
                             },
                             {}, std::chrono::hours(1));
    meter.start();
    ASSERT_TRUE(sink.waitFor("0%", 5s));
    const auto before = std::chrono::steady_clock::now();
    meter.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    meter.stop(); // a second stop is harmless
}

TEST(ProgressMeterTest, ALogGetsAPlainLineForEachTenPerCentPassed) {
    RecordingSink sink;
    FiguresSource figures;
    cli::ProgressMeter meter([&](std::string_view t) { sink(t); }, cli::ProgressMeter::Mode::Lines,
                             [&] { return figures(); }, {}, 1ms);
    meter.start();
    meter.printLine("Info: a box");
    // 5 %: no step passed. 15 %, then 19 %: one line for the step passed. 55 % passes four
    // steps at once: one line.
    figures.set(50);
    ASSERT_TRUE(figures.waitTicks(2, 5s));
    figures.set(150);
    ASSERT_TRUE(sink.waitFor("tolvane: 15 %", 5s)) << sink.text();
    figures.set(190);
    ASSERT_TRUE(figures.waitTicks(2, 5s));
    figures.set(550);
    ASSERT_TRUE(sink.waitFor("tolvane: 55 %", 5s)) << sink.text();
    figures.set(1000);
    ASSERT_TRUE(sink.waitFor("tolvane: 100 %", 5s)) << sink.text();
    meter.stop();
    EXPECT_EQ(sink.text(), "Info: a box\n"
                           "tolvane: 15 % (150 of 1,000 bytes)\n"
                           "tolvane: 55 % (550 of 1,000 bytes)\n"
                           "tolvane: 100 % (1,000 of 1,000 bytes)\n");
}

// The step reached comes before the line printed after it (the success box after 100 %), not
// at the next tick, which here never comes.
TEST(ProgressMeterTest, ALogsLastStepComesBeforeTheLineThatFollowsIt) {
    RecordingSink sink;
    FiguresSource figures;
    cli::ProgressMeter meter([&](std::string_view t) { sink(t); }, cli::ProgressMeter::Mode::Lines,
                             [&] { return figures(); }, {}, std::chrono::hours(1));
    meter.start();
    ASSERT_TRUE(figures.waitReadsInAll(1, 5s)); // the first tick, at 0 %
    figures.set(1000);
    meter.printLine("Info: Firmware upload success !");
    meter.stop();
    EXPECT_EQ(sink.text(), "tolvane: 100 % (1,000 of 1,000 bytes)\n"
                           "Info: Firmware upload success !\n");
}

TEST(ProgressMeterTest, OffWritesOnlyLines) {
    RecordingSink sink;
    std::atomic<int> reads{0};
    {
        cli::ProgressMeter meter([&](std::string_view t) { sink(t); },
                                 cli::ProgressMeter::Mode::Off,
                                 [&] {
                                     ++reads;
                                     return ProgressFigures{500, 1000, {}, {}};
                                 },
                                 {}, 1ms);
        meter.start();
        meter.printLine("Info: Firmware upload success !");
        meter.stop();
    }
    EXPECT_EQ(sink.text(), "Info: Firmware upload success !\n");
    EXPECT_EQ(reads.load(), 0);
}

} // namespace
