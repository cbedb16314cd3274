// `tolvane upload --wait`: a port that is not there yet is waited for, then uploaded to; the
// limit, and a stop while waiting, end the command with nothing opened. The port is a link to
// the emulator's terminal that the test makes once the command says it is waiting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

// What the test does once the command says it is waiting.
enum class WhenWaiting { MakeLink, MakeFolderThenLink, Interrupt, Terminate, Nothing };

struct WaitCase {
    std::string name;
    std::string waitOption;
    bool linkAtStart; // the link is there before the command starts
    WhenWaiting action;
    int exitCode;
    std::string err; // a regular expression for all of standard error; PORT stands for the link
    bool uploaded;   // the whole image reached the device; otherwise not one byte did
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class PortWaitTest : public ::testing::TestWithParam<WaitCase> {};

const std::string kWaiting = "tolvane: waiting up to ";

TEST_P(PortWaitTest, WaitsForThePortThenUploadsOrSaysWhyNot) {
    const WaitCase& c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(5000, 5000).Write(image);
    const std::filesystem::path folder =
        c.action == WhenWaiting::MakeFolderThenLink ? dir.path() / "by-id" : dir.path();
    const std::filesystem::path link = folder / "usb-board-port0";
    if (c.linkAtStart) {
        std::filesystem::create_symlink(sim.slavePath(), link);
    }

    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    pid_t child = -1;
    std::string err;
    bool acted = false;
    ChildOptions options;
    options.onStart = [&](pid_t pid) { child = pid; };
    options.onError = [&](std::string_view piece) {
        err += piece;
        if (acted || err.find(kWaiting) == std::string::npos || err.back() != '\n') {
            return;
        }
        acted = true;
        switch (c.action) {
        case WhenWaiting::MakeFolderThenLink:
            std::filesystem::create_directory(folder);
            [[fallthrough]];
        case WhenWaiting::MakeLink:
            std::filesystem::create_symlink(sim.slavePath(), link);
            break;
        case WhenWaiting::Interrupt:
            ::kill(child, SIGINT);
            break;
        case WhenWaiting::Terminate:
            ::kill(child, SIGTERM);
            break;
        case WhenWaiting::Nothing:
            break;
        }
    };
    const ChildResult run =
        RunChild(binary, {binary, "upload", "-p", link.string(), c.waitOption, image},
                 std::chrono::seconds(60), options);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    const std::string expected = std::regex_replace(c.err, std::regex("PORT"), link.string());
    EXPECT_TRUE(std::regex_match(run.err, std::regex(expected))) << Describe(run);
    // It says it waits exactly when the port is not there and the command line is good.
    EXPECT_EQ(acted, !c.linkAtStart && c.exitCode != 64) << Describe(run);
    if (c.linkAtStart || c.uploaded) {
        const std::vector<std::string> events = ReceiveEventsBeforeMarker(sim);
        EXPECT_EQ(FindLine(events, "upload done target=sram").has_value(), c.uploaded) << sim.log();
    } else {
        // The port never came: the emulator saw no host at all.
        EXPECT_THAT(sim.log(), ::testing::Not(::testing::HasSubstr("open"))) << sim.log();
    }
}

const std::string kUploaded = "Info: Firmware upload success !\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, PortWaitTest,
    ::testing::Values(
        WaitCase{"ALinkMadeLaterIsUploadedTo", "--wait=30", false, WhenWaiting::MakeLink, 0,
                 kWaiting + "30 s for PORT to appear\n" + kUploaded, true},
        WaitCase{"TheDefaultLimitIsAMinute", "--wait", false, WhenWaiting::MakeLink, 0,
                 kWaiting + "60 s for PORT to appear\n" + kUploaded, true},
        // udev makes /dev/serial/by-id with the first adapter: the wait follows the path down.
        WaitCase{"ItsFolderMayComeFirst", "--wait=30", false, WhenWaiting::MakeFolderThenLink, 0,
                 kWaiting + "30 s for PORT to appear\n" + kUploaded, true},
        WaitCase{"APortThatIsThereIsNotWaitedFor", "--wait=30", true, WhenWaiting::Nothing, 0,
                 kUploaded, true},
        WaitCase{"TheLimitEndsItWithExit3", "--wait=1", false, WhenWaiting::Nothing, 3,
                 kWaiting + "1 s for PORT to appear\n"
                            "tolvane: PORT did not appear within 1 s; nothing was opened\n",
                 false},
        WaitCase{"SigintWhileWaitingExits130", "--wait=30", false, WhenWaiting::Interrupt, 130,
                 kWaiting + "30 s for PORT to appear\n"
                            "tolvane: stopped by SIGINT while waiting for PORT; nothing was "
                            "opened\n",
                 false},
        WaitCase{"SigtermWhileWaitingExits143", "--wait=30", false, WhenWaiting::Terminate, 143,
                 kWaiting + "30 s for PORT to appear\n"
                            "tolvane: stopped by SIGTERM while waiting for PORT; nothing was "
                            "opened\n",
                 false},
        WaitCase{"ALimitThatIsNoNumberIsAUsageError", "--wait=soon", false, WhenWaiting::Nothing,
                 64,
                 "tolvane: --wait: 'soon' is not a time to wait: [^\n]*\nRun with --help [^\n]*\n",
                 false},
        WaitCase{"ALimitOfZeroIsAUsageError", "--wait=0", false, WhenWaiting::Nothing, 64,
                 "tolvane: --wait: '0' is not a time to wait: [^\n]*\nRun with --help [^\n]*\n",
                 false}),
    [](const auto& each) { return each.param.name; });

// A name with control characters (a typo, or a name a script built from a device's strings) is
// said as text: written raw, it would clear the user's terminal or move its cursor.
TEST(PortWaitNameTest, ControlCharactersInTheNameAreShownEscaped) {
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(100, 100).Write(image);
    const std::string port = (dir.path() / "tty\x1b[2J\r").string();
    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    const ChildResult run = RunChild(binary, {binary, "upload", "-p", port, "--wait=1", image},
                                     std::chrono::seconds(30), {});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    const std::string shown = (dir.path() / "tty\\x1b[2J\\r").string();
    EXPECT_EQ(run.err, kWaiting + "1 s for " + shown + " to appear\ntolvane: " + shown +
                           " did not appear within 1 s; nothing was opened\n")
        << Describe(run);
}

} // namespace
} // namespace e2e
