// The command line against noise on the line while it writes: nothing that reaches the host before
// a block's last byte has gone out becomes part of that block's answer, whatever its bytes, and the
// device's own answer, sent the instant the last byte is in, is always taken. Every case runs on
// paced lines at several rates and unpaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/FaultCases.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

struct NoiseCase {
    std::string name;
    Target target = Target::Sram;
    TestImage image;
    std::vector<std::string> faults; // dovrik-sim's --fault arguments
    int exitCode = 0;
    std::string err;       // standard error before the summary
    std::string lastTrace; // how standard output ends
    std::string deviceEnd; // the event the device log must show; "upload done" on success
    std::vector<std::uint32_t> rates{57600, 230400, 921600, 0}; // 0: unpaced
};

struct NoiseRun {
    NoiseCase noise;
    std::uint32_t baud = 0; // 0: unpaced
};

void PrintTo(const NoiseRun& run, std::ostream* os) {
    *os << run.noise.name << " at " << run.baud;
}

// Five pieces: the host cannot have written the head of the last one before the device has taken
// the first piece, so the stray sent at the stream's first byte surely reaches the host first,
// on a paced line as on a pseudo-terminal that takes some 13 KiB at once.
const TestImage kStream = SramImage(5 * 4096, 5 * 4096);

std::vector<NoiseCase> NoiseCases() {
    std::vector<NoiseCase> cases;
    {
        // The stray 01 and the first three bytes of the refusal would read as an acknowledgement.
        NoiseCase c;
        c.name = "StrayAckByteMidStreamThenRefusal";
        c.image = kStream;
        c.faults = {"1:stray=01", "1:nak"};
        c.exitCode = 1;
        c.err = std::string(kFailedLine) +
                "tolvane: the board answered exchange 2 of 3 (data, stream of 20,480 bytes to "
                "0x20000000) with 00 04 00 01, not an acknowledgement\n" +
                std::string(kBoardMayWaitLine);
        c.lastTrace = "[RECV] response ack : 0 , nak : 4 , end : 0x1 \n----- SRAM upload fail \n";
        c.deviceEnd = "answer index=1 bytes=00 04 00 01";
        cases.push_back(c);
    }
    {
        // Noise before the acknowledgement would turn it into garbage.
        NoiseCase c;
        c.name = "NoiseMidStreamThenAcknowledgement";
        c.image = kStream;
        c.faults = {"1:stray=1352cd"};
        c.err = std::string(kSuccessLine);
        c.lastTrace = "[RECV] response ack : 1 , nak : 0 , end : 0x1 \n"
                      "----- SRAM Upload End \n----- SRAM upload success \n";
        c.deviceEnd = "upload done target=sram";
        cases.push_back(c);
    }
    {
        // Three bytes behind the PKA packet's acknowledgement, while the PKA block goes out. At
        // 28800 baud the device sends five bytes at a time, so the last two come well after the
        // acknowledgement is complete.
        NoiseCase c;
        c.rates = {28800, 230400, 0};
        c.name = "ThreeBytesAfterThePkaAcknowledgement";
        c.target = Target::Qspi;
        c.image = QspiPkaImage(100);
        c.faults = {"0:extra=3"};
        c.err = std::string(kSuccessLine);
        c.lastTrace = "----- Flash upload success \n";
        c.deviceEnd = "upload done target=qspi";
        cases.push_back(c);
    }
    {
        // Behind the load packet's acknowledgement, an acknowledgement's first byte and a refusal:
        // the stream's own answer still decides.
        NoiseCase c;
        c.name = "AckLikeBytesAfterTheLoadAnswerThenRefusal";
        c.image = kStream;
        c.faults = {"0:extra=1", "1:stray=010000", "1:nak"};
        c.exitCode = 1;
        c.err = std::string(kFailedLine) +
                "tolvane: the board answered exchange 2 of 3 (data, stream of 20,480 bytes to "
                "0x20000000) with 00 04 00 01, not an acknowledgement\n" +
                std::string(kBoardMayWaitLine);
        c.lastTrace = "[RECV] response ack : 0 , nak : 4 , end : 0x1 \n----- SRAM upload fail \n";
        c.deviceEnd = "answer index=1 bytes=00 04 00 01";
        cases.push_back(c);
    }
    return cases;
}

std::vector<NoiseRun> NoiseRuns() {
    std::vector<NoiseRun> runs;
    for (const NoiseCase& c : NoiseCases()) {
        for (const std::uint32_t baud : c.rates) {
            runs.push_back({c, baud});
        }
    }
    return runs;
}

class LineNoiseTest : public ::testing::TestWithParam<NoiseRun> {};

TEST_P(LineNoiseTest, OnlyTheDevicesAnswerDecides) {
    const NoiseCase& c = GetParam().noise;
    const std::uint32_t baud = GetParam().baud;
    TempDir dir;
    const std::string image = (dir.path() / "noise.img").string();
    c.image.Write(image);

    std::vector<std::string> simArgs;
    for (const std::string& fault : c.faults) {
        simArgs.insert(simArgs.end(), {"--fault", fault});
    }
    std::vector<std::string> extra;
    if (baud != 0) {
        simArgs.insert(simArgs.end(), {"--pace", std::to_string(baud)});
        extra = {"--baud", std::to_string(baud)};
    }
    SimProcess sim(simArgs);
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run =
        RunUpload(sim.slavePath(), c.target, image, std::chrono::seconds(60), extra);
    ASSERT_TRUE(run.exited()) << Describe(run);

    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run) << sim.log();
    EXPECT_EQ(run.err, c.err) << Describe(run) << sim.log();
    EXPECT_TRUE(run.out.ends_with(c.lastTrace)) << Describe(run);
    ASSERT_TRUE(sim.waitForHostsGone(std::chrono::seconds(20))) << sim.log();
    const std::vector<std::string> log = sim.logLines();
    // The noise was on the line, and the device ended where the case says.
    for (const std::string& fault : c.faults) {
        const std::string index = fault.substr(0, fault.find(':'));
        EXPECT_TRUE(FindLine(log, "fault index=" + index + " ")) << fault << "\n" << sim.log();
    }
    EXPECT_TRUE(FindLine(log, c.deviceEnd)) << sim.log();
    if (c.exitCode != 0) {
        EXPECT_FALSE(FindLine(log, "upload done")) << sim.log();
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, LineNoiseTest, ::testing::ValuesIn(NoiseRuns()),
                         [](const ::testing::TestParamInfo<NoiseRun>& param) {
                             return param.param.noise.name + "_" +
                                    (param.param.baud == 0 ? std::string("unpaced")
                                                           : std::to_string(param.param.baud));
                         });

} // namespace
} // namespace e2e
