// `tolvane doctor` end to end against dovrik-sim: the report on a healthy port, on one another
// program holds, on no port; the rate it opens at; and that it never sends the board a byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every report line after the heading is one finding with its verdict.
void ExpectReportShape(const std::string& out, const std::string& heading) {
    EXPECT_TRUE(out.starts_with(heading + "\n")) << out;
    const std::regex line("  (ok  |warn|FAIL|skip)  [^\n]+");
    std::size_t start = heading.size() + 1;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos) << out;
        EXPECT_TRUE(std::regex_match(out.substr(start, end - start), line)) << out;
        start = end + 1;
    }
}

std::string CommandName() {
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The machine's own ModemManager or brltty may warn; nothing may fail on the emulator's port.
TEST(DoctorTest, HealthyPortPassesAndTheBoardSeesNothing) {
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run = RunTolvane({"doctor", "-b", "57600", sim.slavePath()});
    ASSERT_TRUE(run.exited()) << Describe(run);
    const bool warned = run.out.find("\n  warn  ") != std::string::npos;
    EXPECT_EQ(run.exitCode, warned ? 1 : 0) << Describe(run);
    EXPECT_EQ(run.err, "");
    ExpectReportShape(run.out, sim.slavePath());
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    EXPECT_THAT(run.out, HasSubstr("\n  ok    dovrik-sim (pid " + std::to_string(sim.pid()) +
                                   ") holds the terminal's other side\n"));
    EXPECT_THAT(run.out, HasSubstr("\n  ok    opened it as an upload does; read back: raw 8N1, "
                                   "no flow control, 57600 baud\n"));

    // The port is free again: an upload after the doctor goes through.
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(3000, 3000).Write(image);
    const ChildResult upload = RunUpload(sim.slavePath(), Target::Sram, image);
    EXPECT_EQ(upload.exitCode, 0) << Describe(upload);
    const std::vector<std::string> events = ReceiveEventsBeforeMarker(sim);
    // Only the upload's bytes: its first packet is the first thing the board received.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EventName(events.front()), "update") << sim.log();
}

TEST(DoctorTest, PortAndRateFromTheEnvironment) {
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    ::setenv("TOLVANE_PORT", sim.slavePath().c_str(), 1);
    ::setenv("TOLVANE_BAUD", "921600", 1);
    const ChildResult run = RunTolvane({"doctor"});
    ::unsetenv("TOLVANE_PORT");
    ::unsetenv("TOLVANE_BAUD");
    EXPECT_THAT(run.out, HasSubstr("read back: raw 8N1, no flow control, 921600 baud\n"))
        << Describe(run);
    EXPECT_THAT(ReceiveEventsBeforeMarker(sim), IsEmpty()) << sim.log();
}

// This test holds the port the way `cat` would: the doctor names it and keeps its hands off.
TEST(DoctorTest, PortHeldByAnotherProgramFailsWithoutBeingOpened) {
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const int held = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const ChildResult run = RunTolvane({"doctor", sim.slavePath()});
    ::close(held);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    ExpectReportShape(run.out, sim.slavePath());
    EXPECT_THAT(run.out, HasSubstr("\n  FAIL  held by " + CommandName() + " (pid " +
                                   std::to_string(::getpid()) + "): close it first"));
    EXPECT_THAT(run.out, HasSubstr("\n  skip  not opened"));
    EXPECT_THAT(ReceiveEventsBeforeMarker(sim), IsEmpty()) << sim.log();
}

struct DoctorUsage {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    std::string out; // a regular expression for all of standard output
    std::string err; // and of standard error
};

void PrintTo(const DoctorUsage& c, std::ostream* os) {
    *os << c.name;
}

class DoctorUsageTest : public ::testing::TestWithParam<DoctorUsage> {};

TEST_P(DoctorUsageTest, ExitsWithItsStatus) {
    const DoctorUsage& c = GetParam();
    std::vector<std::string> args{"doctor"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildResult run = RunTolvane(args);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << Describe(run);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoctorUsageTest,
    ::testing::Values(
        DoctorUsage{"NoSuchPort",
                    {"/nonexistent/ttyUSB0"},
                    3,
                    "/nonexistent/ttyUSB0\n  FAIL  /nonexistent/ttyUSB0: no such device [^\n]*\n",
                    ""},
        DoctorUsage{"NotADevice",
                    {"/etc/hostname"},
                    3,
                    "/etc/hostname\n  FAIL  /etc/hostname is no device: [^\n]*\n",
                    ""},
        DoctorUsage{
            "BadBaud", {"-b", "fast", "ttyS0"}, 64, "", "[^\n]*'fast' is not a baud rate[^]*"},
        DoctorUsage{"TwoPorts", {"ttyS0", "ttyS1"}, 64, "", "[^]+"},
        DoctorUsage{"MalformedUsbSelector",
                    {"usb:0403"},
                    64,
                    "",
                    "tolvane: 'usb:0403' is not a USB port: [^\n]*\n"}),
    [](const ::testing::TestParamInfo<DoctorUsage>& param) { return param.param.name; });

} // namespace
} // namespace e2e
