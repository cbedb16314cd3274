// The command line against a device that fails one exchange: the right messages and exit
// status, and not one byte more on the line after the exchange that failed.
#include <gtest/gtest.h>

#include "e2e/FaultCases.h"
#include "support/SimProcess.h"
#include "transfer/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

class UploadFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UploadFaultTest, FailsThereAndSendsNothingMore) {
    const FaultCase& c = GetParam();
    TempDir dir;
    const std::string image = (dir.path() / "fault.img").string();
    c.kind.image.Write(image);

    SimProcess sim({"--fault", c.Argument()});
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run = RunUpload(sim.slavePath(), c.kind.target, image);
    ASSERT_TRUE(run.exited()) << Describe(run);

    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    // A missing answer is reported by the time-out box before the failure. After an
    // acknowledged exchange the board may be left mid-upload, and the command says so.
    const std::string expectedErr =
        (c.Unanswered() ? std::string(kTimeoutLine) : std::string()) + std::string(kFailedLine) +
        (c.index > 0 ? std::string(kBoardMayWaitLine) : std::string());
    EXPECT_EQ(run.err, expectedErr);
    const std::string_view lastTrace =
        c.kind.target == Target::Sram ? "----- SRAM upload fail \n" : "----- Flash upload fail \n";
    EXPECT_TRUE(run.out.ends_with(lastTrace)) << Describe(run);

    if (c.fault == "hangup") {
        // The device went away and the emulator ends by itself; nothing sent after that arrives.
        ASSERT_TRUE(sim.waitExit(std::chrono::seconds(10))) << sim.log();
    } else {
        // Whatever the host wrote is in the log once the device has answered the marker.
        const std::string why = SendMarker(sim.slavePath());
        ASSERT_EQ(why, "") << sim.log();
        sim.stop();
    }
    const std::vector<std::string> log = sim.logLines();
    for (int earlier = 0; earlier < c.index; ++earlier) {
        EXPECT_TRUE(FindLine(log, "answer index=" + std::to_string(earlier) + " "))
            << "exchange " << earlier << " was not answered\n"
            << sim.log();
    }
    const auto fault = FindLine(log, "fault index=" + std::to_string(c.index) + " ");
    ASSERT_TRUE(fault) << sim.log();
    const std::size_t end = FindLine(log, kMarkerLine, *fault).value_or(log.size());
    const std::string ownAnswer = "answer index=" + std::to_string(c.index) + " ";
    for (std::size_t i = *fault + 1; i < end; ++i) {
        if (IsReceiveEvent(log[i]) && !log[i].starts_with(ownAnswer)) {
            ADD_FAILURE() << "the host went on after the failed exchange: " << log[i] << "\n"
                          << sim.log();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryExchange, UploadFaultTest, ::testing::ValuesIn(AllFaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return param.param.Name();
                         });

} // namespace
} // namespace e2e
