// How `tolvane upload` comes to its port and rate against dovrik-sim: short options, the
// environment's defaults and which wins, and a port chosen by its USB identity. Each case checks
// the exit status, the message, what reached the device and the rate the line was left at.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "platform/serial/LineSpeed.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

// Sets (or, with nothing, unsets) a variable for the length of a test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The rate the emulator's terminal was left at: the last open set it.
std::uint32_t LineRate(const std::string& port) {
    const int fd = ::open(port.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    std::uint32_t baud = 0;
    if (fd >= 0) {
        platform::GetLineSpeed(fd, baud);
        ::close(fd);
    }
    return baud;
}

constexpr const char* kSim = "SIM"; // stands for the emulator's port in a case

struct OptionCase {
    std::string name;
    std::vector<std::string> args; // after "upload", before the image; kSim is the port
    std::optional<std::string> portVariable;
    std::optional<std::string> baudVariable;
    int exitCode;
    std::string err;    // a regular expression for all of standard error
    bool uploaded;      // the whole image reached the device; otherwise not one byte did
    std::uint32_t rate; // the line's rate afterwards, when uploaded
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class PortOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(PortOptionTest, TakesThePortAndRateFromWhereTheyAreGiven) {
    const OptionCase& c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(5000, 5000).Write(image);

    const auto withPort = [&](std::string text) { return text == kSim ? sim.slavePath() : text; };
    std::vector<std::string> args{"upload"};
    for (const std::string& arg : c.args) {
        args.push_back(withPort(arg));
    }
    args.push_back(image);
    ChildResult run;
    {
        const ScopedVariable port("TOLVANE_PORT", c.portVariable
                                                      ? std::optional(withPort(*c.portVariable))
                                                      : std::nullopt);
        const ScopedVariable baud("TOLVANE_BAUD", c.baudVariable);
        run = RunTolvane(args);
    }
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << Describe(run);
    if (c.uploaded) {
        EXPECT_EQ(LineRate(sim.slavePath()), c.rate);
    }
    const std::vector<std::string> events = ReceiveEventsBeforeMarker(sim);
    if (c.uploaded) {
        EXPECT_TRUE(FindLine(events, "upload done target=sram")) << sim.log();
    } else {
        EXPECT_THAT(events, ::testing::IsEmpty()) << sim.log();
    }
}

const std::string kSuccess = "Info: Firmware upload success !\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, PortOptionTest,
    ::testing::Values(
        OptionCase{"ShortOptions",
                   {"-p", kSim, "-b", "57600", "-t", "SRAM"},
                   {},
                   {},
                   0,
                   kSuccess,
                   true,
                   57600},
        OptionCase{"PortAndBaudFromTheEnvironment", {}, kSim, "115200", 0, kSuccess, true, 115200},
        OptionCase{"OptionsWinOverTheEnvironment",
                   {"--port", kSim, "--baud", "38400"},
                   "/nonexistent/ttyUSB9",
                   "abc",
                   0,
                   kSuccess,
                   true,
                   38400},
        OptionCase{"EmptyVariablesAreUnset", {"-p", kSim}, "", "", 0, kSuccess, true, 230400},
        OptionCase{"BadBaudVariableIsAUsageError",
                   {"-p", kSim},
                   {},
                   "115k",
                   64,
                   "tolvane: TOLVANE_BAUD: '115k' is not a baud rate: [^\n]*\n",
                   false,
                   0},
        OptionCase{"NoUsbBoardOfThatKind",
                   {"--port", "usb:0403:6001:NOSUCHBOARD"},
                   {},
                   {},
                   3,
                   "tolvane: no port belongs to the USB device usb:0403:6001:NOSUCHBOARD[^\n]*\n",
                   false,
                   0},
        OptionCase{"UsbSelectorFromTheEnvironment",
                   {},
                   "usb:0403:6001:NOSUCHBOARD",
                   {},
                   3,
                   "tolvane: no port belongs to the USB device usb:0403:6001:NOSUCHBOARD[^\n]*\n",
                   false,
                   0},
        OptionCase{"MalformedUsbSelector",
                   {"-p", "usb:FTDI"},
                   {},
                   {},
                   64,
                   "tolvane: 'usb:FTDI' is not a USB port: [^\n]*\n",
                   false,
                   0}),
    [](const ::testing::TestParamInfo<OptionCase>& param) { return param.param.name; });

} // namespace
} // namespace e2e
