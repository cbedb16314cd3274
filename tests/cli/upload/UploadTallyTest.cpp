#include "cli/upload/UploadTally.h"

#include <gtest/gtest.h>

#include "transfer/LoadedImage.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = cli::UploadTally::Clock;

// A clock the test moves by hand.
struct ManualClock {
    Clock::time_point now{};
    cli::UploadTally::Now source() {
        return [this] { return now; };
    }
};

Response Answer(std::uint8_t b0, std::uint8_t b1 = 0, std::uint8_t b2 = 0, std::uint8_t b3 = 0) {
    Response r;
    r.bytes = {b0, b1, b2, b3};
    return r;
}

// 9600 baud: 960 bytes a second on the line.
constexpr std::uint32_t kBaud = 9600;

// The stream's line time is what the progress shows as taken; confirmed stays what the board
// acknowledged, so a stop mid-stream confirms none of it.
TEST(UploadTallyTest, TheStreamCountsLineTimeUpToWhatWasWrittenUntilItsAnswer) {
    ManualClock clock;
    cli::UploadTally tally(cli::PlanUpload(ImageWithLengths(10000, 10000), ImageTarget::Sram),
                           kBaud, clock.source());
    tally.Written(20);
    tally.Answered(Answer(1), true);
    EXPECT_EQ(tally.snapshot().taken, 0u); // a packet carries no payload
    clock.now += 500ms;                    // the board's pause: no line time yet
    EXPECT_EQ(tally.snapshot().taken, 0u);

    tally.Written(4096);
    clock.now += 1s;
    EXPECT_EQ(tally.snapshot().taken, 960u); // one second of the line
    EXPECT_EQ(tally.snapshot().confirmed, 0u);
    clock.now += 10s;
    EXPECT_EQ(tally.snapshot().taken, 4096u); // never more than was written
    tally.Written(4096);
    tally.Written(1808);
    clock.now += 1s;
    EXPECT_EQ(tally.snapshot().taken, 10000u);
    EXPECT_EQ(tally.snapshot().confirmed, 0u);

    tally.Answered(Answer(1), true);
    const auto shot = tally.snapshot();
    EXPECT_EQ(shot.confirmed, 10000u);
    EXPECT_EQ(shot.taken, 10000u);
    EXPECT_EQ(shot.written, 20u + 10000u);
    tally.Written(20); // the final packet
    EXPECT_FALSE(tally.refusal());
    EXPECT_FALSE(tally.unanswered());
    EXPECT_EQ(tally.acknowledgedCount(), 2u);
}

TEST(UploadTallyTest, ARefusedStreamTakesBackItsLineTimeAndIsRecorded) {
    ManualClock clock;
    cli::UploadTally tally(cli::PlanUpload(ImageWithLengths(5000, 5000), ImageTarget::Sram), kBaud,
                           clock.source());
    tally.Written(20);
    tally.Answered(Answer(1), true);
    tally.Written(4096);
    tally.Written(904);
    clock.now += 2s;
    EXPECT_EQ(tally.snapshot().taken, 1920u);
    tally.Answered(Answer(0, 4, 0, 1), false);
    EXPECT_EQ(tally.snapshot().taken, 0u);
    EXPECT_EQ(tally.snapshot().confirmed, 0u);
    const auto refusal = tally.refusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->index, 1u);
    EXPECT_EQ(refusal->exchange->kind, cli::ExchangeKind::Stream);
    EXPECT_EQ(refusal->answer.bytes, Answer(0, 4, 0, 1).bytes);
}

TEST(UploadTallyTest, AMissingAnswerIsNoRefusal) {
    ManualClock clock;
    cli::UploadTally tally(cli::PlanUpload(ImageWithLengths(5000, 5000), ImageTarget::Sram), kBaud,
                           clock.source());
    tally.Written(20);
    tally.answerMissing(); // the Timeout box
    tally.Answered(Answer(0), false);
    EXPECT_FALSE(tally.refusal());
    const auto unanswered = tally.unanswered();
    ASSERT_TRUE(unanswered);
    EXPECT_EQ(unanswered->index, 0u);
    EXPECT_TRUE(unanswered->missing);
    EXPECT_EQ(tally.acknowledgedCount(), 0u);
}

// A block the line did not take ends with the box and no answer: the exchange is still named,
// with what the line took of it.
TEST(UploadTallyTest, ABlockTheLineDidNotTakeIsUnansweredWithWhatItTook) {
    ManualClock clock;
    cli::UploadTally tally(cli::PlanUpload(ImageWithLengths(5000, 5000), ImageTarget::Sram), kBaud,
                           clock.source());
    tally.Written(20);
    tally.Answered(Answer(1), true);
    tally.Written(4096);
    tally.answerMissing();
    const auto unanswered = tally.unanswered();
    ASSERT_TRUE(unanswered);
    EXPECT_EQ(unanswered->index, 1u);
    EXPECT_EQ(unanswered->written, 4096u);
    EXPECT_EQ(tally.acknowledgedCount(), 1u);
}

TEST(UploadTallyTest, QspiConfirmsEachAcknowledgedBlockAndTellsPhasesAndExchanges) {
    ManualClock clock;
    cli::UploadTally tally(cli::PlanUpload(ImageWithLengths(100, 16484, true), ImageTarget::Qspi),
                           kBaud, clock.source());
    std::vector<std::string> heard;
    tally.setListener({[&](const cli::PlannedExchange& e, std::size_t index) {
                           heard.push_back("phase " + e.phase + " " + std::to_string(index));
                       },
                       [&](const cli::UploadTally::Ended& ended) {
                           heard.push_back(
                               std::string(cli::ExchangeKindName(ended.exchange->kind)) +
                               (ended.acknowledged ? " ok" : " -"));
                       },
                       {},
                       {}});
    const auto exchange = [&](std::size_t bytes) {
        tally.Written(bytes);
        clock.now += 100ms;
        tally.Answered(Answer(1), true);
    };
    exchange(20);
    exchange(8192);
    EXPECT_EQ(tally.snapshot().confirmed, 8192u);
    exchange(20);
    exchange(20);
    tally.Written(8192); // a data block awaiting its answer counts nothing yet
    clock.now += 10s;
    EXPECT_EQ(tally.snapshot().confirmed, 8192u);
    tally.Answered(Answer(0, 4), false);
    EXPECT_EQ(tally.snapshot().confirmed, 8192u);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"phase pka 0", "packet ok", "data ok", "loop-exit ok",
                                        "phase header+app 3", "packet ok", "data -"}));
    ASSERT_TRUE(tally.refusal());
    EXPECT_EQ(tally.refusal()->index, 4u);
}

// The plan is the loaded image's: until the upload has loaded one nothing is planned, and what
// the tally counts then is that image, never a header read apart.
TEST(UploadTallyTest, TheLoadedImageReplacesTheEmptyPlanAndIsTold) {
    ManualClock clock;
    cli::UploadTally tally(cli::UploadPlan{ImageTarget::Sram, 0, {}, {}}, kBaud, clock.source());
    std::vector<std::string> heard;
    cli::UploadTally::Listener listener;
    listener.planned = [&](const cli::UploadPlan& plan) {
        heard.push_back("planned " + std::to_string(plan.payloadBytes) + " in " +
                        std::to_string(plan.exchanges.size()));
    };
    listener.imageUnreadable = [&](int error) {
        heard.push_back("error " + std::to_string(error));
    };
    tally.setListener(listener);
    EXPECT_EQ(tally.snapshot().total, 0u);
    tally.ImageUnreadable(24);
    tally.ImageLoaded(ImageWithLengths(100, 16484, true), ImageTarget::Qspi);
    EXPECT_EQ(heard, (std::vector<std::string>{"error 24", "planned 16484 in 9"}));
    EXPECT_EQ(tally.snapshot().total, 16484u);
    EXPECT_EQ(tally.plan().exchanges.size(), 9u);
}

// An exchange that ends before all of it was written (the line failed during the stream)
// reports what the line took, not what was planned.
TEST(UploadTallyTest, AnExchangeCutOffReportsTheBytesWritten) {
    ManualClock clock;
    cli::UploadTally tally(cli::PlanUpload(ImageWithLengths(100000, 100000), ImageTarget::Sram),
                           kBaud, clock.source());
    std::vector<std::uint64_t> written;
    cli::UploadTally::Listener listener;
    listener.exchangeEnded = [&](const cli::UploadTally::Ended& ended) {
        written.push_back(ended.written);
    };
    tally.setListener(listener);
    tally.Written(20);
    tally.Answered(Answer(1), true);
    for (int piece = 0; piece < 3; ++piece) {
        tally.Written(4096);
    }
    tally.answerMissing();
    tally.Answered(Answer(0), false);
    EXPECT_EQ(written, (std::vector<std::uint64_t>{20, 12288}));
}

} // namespace
