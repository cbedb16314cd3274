// dovrik-sim's pacing against hosts that write in pieces of any size: a relay between tolvane and
// the emulator writes one byte, a USB packet (64 bytes) or a whole piece at a time, and no upload
// gets through faster than the line carries its bytes. Slowness is not checked: a loaded machine
// may make any run slower, never faster.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "e2e/ByteRelay.h"
#include "e2e/FaultCases.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

// Slow enough that the relay, a round trip per write, is far faster than the line; the bursts
// are one byte.
constexpr std::uint32_t kBaud = 9600;
// The pause the upload makes between the load packet's answer and the first piece.
constexpr double kSettleSeconds = 0.5;

class LinePaceTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LinePaceTest, NoWriteSizeBeatsTheLineRate) {
    TempDir dir;
    const std::string image = (dir.path() / "paced.img").string();
    const TestImage sram = SramImage(2048, 2048);
    sram.Write(image);

    SimProcess sim({"--pace", std::to_string(kBaud), "--exit-after-upload"});
    ASSERT_TRUE(sim.started()) << sim.error();
    ByteRelay relay(sim.slavePath(), GetParam());
    ASSERT_EQ(relay.error(), "");

    const ChildResult run = RunUpload(relay.port(), Target::Sram, image, std::chrono::seconds(60),
                                      {"--baud", std::to_string(kBaud)});
    ASSERT_TRUE(run.exited()) << Describe(run);
    ASSERT_EQ(run.exitCode, 0) << Describe(run) << sim.log();
    // The load packet, the payload and the final packet went through, all of them.
    ASSERT_TRUE(sim.waitForLog("upload done", 1, std::chrono::seconds(10))) << sim.log();
    // Before the stream's answer could come, the line carried the load packet and the payload at
    // ten bits a byte, less the burst (2 ms) that may start the line early; the settle delay comes
    // on top, the answers and the processes' start only add to it. The final packet is not
    // answered: tolvane may exit while it is still on the line, so it is not part of the floor.
    const double floor =
        (20.0 + static_cast<double>(sram.payload.size())) * 10.0 / kBaud - 0.002 + kSettleSeconds;
    EXPECT_GE(std::chrono::duration<double>(run.wall).count(), floor) << sim.log();
}

INSTANTIATE_TEST_SUITE_P(WriteSizes, LinePaceTest, ::testing::Values(1u, 64u, 4096u),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                             return "Writes" + std::to_string(param.param);
                         });

} // namespace
} // namespace e2e
