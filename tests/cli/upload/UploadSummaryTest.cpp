#include "cli/upload/UploadSummary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "transfer/LoadedImage.h"

namespace {

using namespace std::chrono_literals;

cli::UploadTally::Snapshot Shot(std::uint64_t confirmed, std::uint64_t total,
                                std::chrono::milliseconds took) {
    cli::UploadTally::Snapshot shot;
    shot.confirmed = confirmed;
    shot.total = total;
    shot.firstWrite = cli::UploadTally::Clock::time_point{};
    shot.lastEvent = *shot.firstWrite + took;
    return shot;
}

TEST(UploadSummaryTest, ASuccessGivesBytesWhereTimeRateAndShareOfTheLine) {
    const cli::UploadPlan plan =
        cli::PlanUpload(ImageWithLengths(100014, 100014), ImageTarget::Sram);
    // 115200 baud: 11520 bytes a second at most.
    const cli::UploadFigures figures = cli::FiguresOf(Shot(100014, 100014, 9300ms), 115200);
    EXPECT_NEAR(figures.bytesPerSecond, 100014 / 9.3, 1e-6);
    EXPECT_EQ(figures.lineRatePercent, 93);
    EXPECT_EQ(cli::FormatUploadSummary(plan, figures, true),
              "tolvane: wrote 100,014 bytes to SRAM 0x20000000-0x200186AD in 9.3 s, 10.5 KiB/s, "
              "93 % of line rate");
}

TEST(UploadSummaryTest, AFailureSaysWhatTheBoardConfirmed) {
    const cli::UploadPlan plan =
        cli::PlanUpload(ImageWithLengths(100, 16484, true), ImageTarget::Qspi);
    const cli::UploadFigures figures = cli::FiguresOf(Shot(8192, 16484, 2000ms), 115200);
    EXPECT_EQ(cli::FormatUploadSummary(plan, figures, false),
              "tolvane: upload failed: the board confirmed 8,192 of 16,484 bytes for QSPI "
              "0x30010000-0x30011FFF, 0x30020000-0x30022063 in 2.0 s, 4.0 KiB/s, 36 % of line "
              "rate");
}

// Rate, time and share from the one interval, uncapped: a line faster than its nominal rate
// shows what it did, and a slow one's rate is still a figure.
TEST(UploadSummaryTest, RateTimeAndShareComeFromTheSameInterval) {
    const cli::UploadPlan plan = cli::PlanUpload(ImageWithLengths(20000, 20000), ImageTarget::Sram);
    // An unpaced emulator takes 20,000 bytes in 0.5 s whatever the baud rate says.
    const cli::UploadFigures fast = cli::FiguresOf(Shot(20000, 20000, 500ms), 115200);
    EXPECT_EQ(fast.bytesPerSecond, 40000.0);
    EXPECT_EQ(fast.lineRatePercent, 347);
    EXPECT_EQ(cli::FormatUploadSummary(plan, fast, true),
              "tolvane: wrote 20,000 bytes to SRAM 0x20000000-0x20004E1F in 0.5 s, 39.1 KiB/s, "
              "347 % of line rate");
    // 50 baud: 5 bytes a second.
    const cli::UploadFigures slow = cli::FiguresOf(Shot(20, 20, 4500ms), 50);
    EXPECT_THAT(cli::FormatUploadSummary(plan, slow, false),
                ::testing::EndsWith(" in 4.5 s, 4 B/s, 89 % of line rate"));
}

TEST(UploadSummaryTest, RatesTakeTheUnitThatShowsThem) {
    EXPECT_EQ(cli::FormatRate(0.0), "0 B/s");
    EXPECT_EQ(cli::FormatRate(1023.0), "1023 B/s");
    EXPECT_EQ(cli::FormatRate(20684.8), "20.2 KiB/s");
    EXPECT_EQ(cli::FormatRate(1153433.6), "1.1 MiB/s");
}

} // namespace
