// The command line against a device that fails one exchange: the right messages and exit
// status, and not one byte more on the line after the exchange that failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/FaultCases.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

std::vector<FaultCase> FaultCasesOf(bool unanswered, const std::string& kind = "") {
    std::vector<FaultCase> cases;
    for (const FaultCase& c : AllFaultCases()) {
        if (c.Unanswered() == unanswered && (kind.empty() || c.kind.name == kind)) {
            cases.push_back(c);
        }
    }
    return cases;
}

void FailsThereAndSendsNothingMore(const FaultCase& c) {
    TempDir dir;
    const std::string image = (dir.path() / "fault.img").string();
    c.kind.image.Write(image);

    // A device that hangs up is named by the emulator's link, which goes with it: the
    // pseudo-terminal's number, free once the emulator has hung up, may be another test's port
    // by the time the command looks whether its port went away.
    const std::string link = (dir.path() / "ttyDOVRIK").string();
    std::vector<std::string> simArgs{"--fault", c.Argument()};
    if (c.fault == "hangup") {
        simArgs.insert(simArgs.end(), {"--link", link});
    }
    SimProcess sim(simArgs);
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run =
        RunUpload(c.fault == "hangup" ? link : sim.slavePath(), c.kind.target, image);
    ASSERT_TRUE(run.exited()) << Describe(run);

    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    // A missing answer is reported by the time-out box before the failure. After an
    // acknowledged exchange the board may be left mid-upload, and the command says so, also
    // when the port went away: a board with its own power lost only its adapter.
    const std::string expectedStart =
        (c.Unanswered() ? std::string(kTimeoutLine) : std::string()) + std::string(kFailedLine);
    const std::string expectedEnd = c.index > 0 ? std::string(kBoardMayWaitLine) : std::string();
    ASSERT_TRUE(run.err.starts_with(expectedStart) && run.err.ends_with(expectedEnd) &&
                run.err.size() >= expectedStart.size() + expectedEnd.size())
        << Describe(run);
    // Between them, what the command makes of the failure.
    const std::string hint = run.err.substr(
        expectedStart.size(), run.err.size() - expectedStart.size() - expectedEnd.size());
    // The report ends with the summary, saying that it failed.
    const std::size_t summary = run.report.rfind("tolvane: ");
    ASSERT_NE(summary, std::string::npos) << Describe(run);
    EXPECT_THAT(run.report.substr(summary),
                ::testing::MatchesRegex("tolvane: upload failed: the board confirmed [0-9,]+ of "
                                        "[0-9,]+ bytes for .* % of line rate\n"))
        << run.report;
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
    if (c.fault == "hangup") {
        EXPECT_EQ(hint, "tolvane: the port went away during the upload (unplugged?)\n");
    } else if (c.fault == "silent") {
        // The exchange that waited in vain; when it was the first, what usually causes that.
        const std::string unanswered =
            "tolvane: the board did not answer exchange " + std::to_string(c.index + 1) + " of ";
        EXPECT_TRUE(hint.starts_with(unanswered)) << hint;
        EXPECT_THAT(hint, ::testing::HasSubstr(") within 3 s\n"));
        const std::string causes = "tolvane: the board answered nothing at all: it may not be in "
                                   "its loader";
        if (c.index == 0) {
            EXPECT_THAT(hint, ::testing::HasSubstr(causes));
        } else {
            EXPECT_THAT(hint, ::testing::Not(::testing::HasSubstr(causes)));
        }
    } else {
        // Which exchange (from 1, of every exchange including the unanswered final packet),
        // and the bytes exactly as the board sent them.
        const std::string answered = "answer index=" + std::to_string(c.index) + " bytes=";
        const auto answer = FindLine(log, answered, *fault);
        ASSERT_TRUE(answer) << sim.log();
        const std::string bytes = log[*answer].substr(answered.size());
        const std::string start = "tolvane: the board answered exchange " +
                                  std::to_string(c.index + 1) + " of " +
                                  std::to_string(ExchangeCount(c.kind) + 1) + " (";
        const std::string end = ") with " + bytes + ", not an acknowledgement\n";
        EXPECT_TRUE(hint.starts_with(start) && hint.ends_with(end))
            << hint << "expected: " << start << "..." << end;
    }
    const std::size_t end = FindLine(log, kMarkerLine, *fault).value_or(log.size());
    const std::string ownAnswer = "answer index=" + std::to_string(c.index) + " ";
    for (std::size_t i = *fault + 1; i < end; ++i) {
        if (IsReceiveEvent(log[i]) && !log[i].starts_with(ownAnswer)) {
            ADD_FAILURE() << "the host went on after the failed exchange: " << log[i] << "\n"
                          << sim.log();
        }
    }
}

class UploadFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UploadFaultTest, FailsThereAndSendsNothingMore) {
    FailsThereAndSendsNothingMore(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryAnsweredExchange, UploadFaultTest,
                         ::testing::ValuesIn(FaultCasesOf(false)),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return param.param.Name();
                         });

// A device that never answers (silent, or gone) leaves only the command's own response timer to
// end the upload, and each run waits its real 3 s out. The runs of one image kind go side by
// side, each with its own emulator, folder and checks, so that the waits overlap instead of each
// holding a slot of the test run in turn.
class UnansweredUploadFaultTest : public ::testing::TestWithParam<ImageKind> {};

TEST_P(UnansweredUploadFaultTest, EachFailsThereAndSendsNothingMore) {
    const std::vector<FaultCase> cases = FaultCasesOf(true, GetParam().name);
    ASSERT_FALSE(cases.empty());
    std::vector<std::jthread> runs;
    for (const FaultCase& c : cases) {
        runs.emplace_back([c] {
            SCOPED_TRACE(c.Name());
            FailsThereAndSendsNothingMore(c);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, UnansweredUploadFaultTest, ::testing::ValuesIn(ImageKinds()),
                         [](const ::testing::TestParamInfo<ImageKind>& param) {
                             return param.param.name;
                         });

} // namespace
} // namespace e2e
