// The window program says on standard error what the command line says of the same events, and
// a stop signal ends it as it ends the command line: driven by key presses through the X
// server, as a user drives it, against the device emulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "NativeInput.h"
#include "WindowTestEnvironment.h"

#include "e2e/TestImage.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto kPatience = std::chrono::seconds(30);

// A look at the screen starts xdotool: not every millisecond.
const test_support::Every kLookAgain{std::chrono::milliseconds(50)};

// tolvane-window as a desktop starts it, on the test's display, through the tests' runner.
class WindowProgram {
public:
    WindowProgram() {
        test_support::ChildOptions options;
        // A program built with a sanitizer needs the suppressions these tests have built in.
        for (const auto& [variable, value] : wxtest::ChildSanitizerOptions()) {
            options.environment[variable] = value;
        }
        options.stdoutPath = "/dev/null";
        options.splitReport = false;
        m_process = std::make_unique<test_support::ChildProcess>(
            TOLVANE_WINDOW_BIN, std::vector<std::string>{TOLVANE_WINDOW_BIN}, options);
    }

    bool started() const { return m_process->started(); }
    std::string err() const { return m_process->err(); }
    // Wakes whenever the window writes to its standard error.
    bool WaitForErr(const std::string& text) const {
        return m_process->waitForOutput(
            [&](const std::string&, const std::string& err) {
                return err.find(text) != std::string::npos;
            },
            kPatience);
    }
    void Signal(int signal) const { m_process->signal(signal); }
    // The wait status once it has ended by itself, within kPatience.
    std::optional<int> WaitExit() { return m_process->waitExit(kPatience); }

private:
    std::unique_ptr<test_support::ChildProcess> m_process;
};

// The window stands at the screen's top left corner; without a window manager the keyboard
// goes where the pointer is. The port field has it first.
bool PointAtTheWindow() {
    return Eventually(
        [] {
            return wxtest::RunXdotool({"search", "--onlyvisible", "--class", "tolvane"}) &&
                   wxtest::RunXdotool({"mousemove", "60", "60"});
        },
        kPatience, kLookAgain);
}

// Waits until a message box with this caption is on the screen (the main window's is another).
bool WaitForBox(const std::string& caption) {
    return Eventually(
        [&] {
            return wxtest::RunXdotool({"search", "--onlyvisible", "--name", "^" + caption + "$"});
        },
        kPatience, kLookAgain);
}

bool Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"key", "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    return wxtest::RunXdotool(args);
}

bool Type(const std::string& text) {
    return wxtest::RunXdotool({"type", "--delay", "20", text});
}

// Types the port and presses Connect from the port field.
bool Connect(const std::string& port) {
    return Type(port) && Keys({"Tab", "space"});
}

// Connects to the emulator and waits until it has seen the port opened: the keys for the upload
// count on the controls Connect changes (Scan disabled), and a loaded machine may run the
// dialog's handler after the window has taken later keys.
bool ConnectTo(const test_support::SimProcess& sim) {
    return Connect(sim.slavePath()) && sim.waitForLog("host event=open", 1, kPatience);
}

// From Connect (Disconnect now) past "..." to the image field, the path typed, then past the
// disabled Scan to Upload, pressed.
bool Upload(const std::string& image) {
    return Keys({"Tab", "Tab"}) && Type(image) && Keys({"Tab", "space"});
}

// A window that connected to the emulator and started uploading image: the emulator has taken
// some of its data.
void StartUploading(const WindowProgram& window, const test_support::SimProcess& sim,
                    const std::string& image) {
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(PointAtTheWindow());
    ASSERT_TRUE(ConnectTo(sim)) << sim.log();
    ASSERT_TRUE(Upload(image));
    ASSERT_TRUE(sim.waitForLog("data", 1, kPatience)) << sim.log();
}

int ExitCode(const std::optional<int>& status) {
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

class WindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        if (!wxtest::RunXdotool({"version"})) {
            GTEST_SKIP() << "xdotool is needed to drive the window program";
        }
    }
    TempDir dir;
};

// A port that is not there and one another program holds: the box is the same, standard error
// says which, as `tolvane upload` says it, and who holds the busy one.
TEST_F(WindowProgramTest, AConnectThatFailsSaysWhyOnStandardError) {
    test_support::SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    // Held as a second tolvane would hold it.
    // Not inherited by the helpers the test starts (xdotool), which would hold it too.
    const int holder = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string missing = (dir.path() / "ttyUSB9").string();
    struct Case {
        std::string port;
        std::string said;
        std::string heldBy; // empty: no holder line
    };
    const std::vector<Case> cases{
        {missing,
         "tolvane: cannot open " + missing +
             ": no such device (is the board plugged in? 'tolvane ports' lists the ports)\n",
         ""},
        {sim.slavePath(), "tolvane: cannot open " + sim.slavePath() + ": the port is busy",
         "(pid " + std::to_string(::getpid()) + ")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        WindowProgram window;
        ASSERT_TRUE(window.started());
        ASSERT_TRUE(PointAtTheWindow());
        ASSERT_TRUE(Connect(c.port));
        // The box the dialog has always shown, confirmed with Enter; then what went wrong.
        ASSERT_TRUE(WaitForBox("tolvane"));
        ASSERT_TRUE(Keys({"Return"}));
        EXPECT_TRUE(window.WaitForErr(c.said)) << window.err();
        if (!c.heldBy.empty()) {
            EXPECT_TRUE(window.WaitForErr("tolvane: it is held by ")) << window.err();
            EXPECT_THAT(window.err(), HasSubstr(c.heldBy));
        } else {
            EXPECT_THAT(window.err(), Not(HasSubstr("held by")));
        }
        // A stop now says that no port was opened.
        window.Signal(SIGTERM);
        EXPECT_EQ(ExitCode(window.WaitExit()), 143) << window.err();
        EXPECT_THAT(window.err(),
                    HasSubstr("tolvane: stopped by SIGTERM before the port was opened; nothing "
                              "was sent\n"));
    }
    ::close(holder);
}

// A stop while the file chooser is open: nobody will answer it, so it is cancelled, and the
// window ends as from any other stop, with the stop's line and status.
TEST_F(WindowProgramTest, AStopWhileTheFileChooserIsOpenEndsTheWindow) {
    test_support::SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    WindowProgram window;
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(PointAtTheWindow());
    ASSERT_TRUE(Connect(sim.slavePath()));
    ASSERT_TRUE(sim.waitForLog("host event=open", 1, kPatience)) << sim.log();
    // From Connect (Disconnect now) to "...", pressed.
    ASSERT_TRUE(Keys({"Tab", "space"}));
    ASSERT_TRUE(WaitForBox("Open"));
    window.Signal(SIGTERM);
    EXPECT_EQ(ExitCode(window.WaitExit()), 143) << window.err();
    EXPECT_THAT(window.err(), HasSubstr("tolvane: stopped by SIGTERM with no upload running\n"));
}

// The board acknowledged the update packet, then refused the data, and the final packet never
// went out: the box is the dialog's own, standard error adds that the board may be waiting for
// the rest.
TEST_F(WindowProgramTest, AFailedUploadThatTheBoardPartlyTookSaysToResetIt) {
    test_support::SimProcess sim({"--fault", "1:nak"});
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string image = (dir.path() / "app.img").string();
    e2e::SramImage(20000, 20000).Write(image);
    WindowProgram window;
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(PointAtTheWindow());
    ASSERT_TRUE(ConnectTo(sim)) << sim.log();
    ASSERT_TRUE(Upload(image));
    ASSERT_TRUE(WaitForBox("Error")) << sim.log();
    ASSERT_TRUE(Keys({"Return"}));
    EXPECT_TRUE(window.WaitForErr("tolvane: the board may still be waiting for the rest of the "
                                  "image: reset it before the next upload\n"))
        << window.err() << sim.log();
    window.Signal(SIGTERM);
    EXPECT_EQ(ExitCode(window.WaitExit()), 143) << window.err();
    EXPECT_THAT(window.err(), HasSubstr("tolvane: stopped by SIGTERM with no upload running\n"));
}

// The emulator killed in the middle of the stream, as an adapter pulled out: after the dialog's
// boxes, standard error says that the port went away and that the board may still be waiting.
TEST_F(WindowProgramTest, APortThatGoesAwayMidUploadIsSaidSo) {
    const std::string image = (dir.path() / "app.img").string();
    e2e::SramImage(60000, 60000).Write(image);
    test_support::SimProcess sim({"--pace", "19200"});
    ASSERT_TRUE(sim.started()) << sim.error();
    WindowProgram window;
    ASSERT_NO_FATAL_FAILURE(StartUploading(window, sim, image));
    ::kill(sim.pid(), SIGKILL);
    ASSERT_TRUE(WaitForBox("Timeout"));
    ASSERT_TRUE(Keys({"Return"}));
    ASSERT_TRUE(WaitForBox("Error"));
    ASSERT_TRUE(Keys({"Return"}));
    EXPECT_TRUE(window.WaitForErr("tolvane: the board may still be waiting for the rest of the "
                                  "image: reset it before the next upload\n"))
        << window.err();
    EXPECT_THAT(window.err(),
                HasSubstr("tolvane: the port went away during the upload (unplugged?)\n"));
    window.Signal(SIGTERM);
    EXPECT_EQ(ExitCode(window.WaitExit()), 143) << window.err();
}

// A stop signal in the middle of an upload: the window closes without waiting for anyone to
// confirm its boxes, says where the upload stopped, ends with 128 + the signal, and the port
// is released.
TEST_F(WindowProgramTest, AStopSignalMidUploadEndsWithTheStoppedLine) {
    const std::string image = (dir.path() / "app.img").string();
    e2e::SramImage(60000, 60000).Write(image);
    for (const auto& [signal, code, name] :
         {std::tuple{SIGTERM, 143, "SIGTERM"}, std::tuple{SIGHUP, 129, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        // 60 kB at 57600 bit/s take 10 s: the signal, sent once the first piece is in, comes
        // well inside the upload, and what the line still holds then is carried within a second.
        test_support::SimProcess sim({"--pace", "57600"});
        ASSERT_TRUE(sim.started()) << sim.error();
        WindowProgram window;
        ASSERT_NO_FATAL_FAILURE(StartUploading(window, sim, image));
        window.Signal(signal);
        EXPECT_EQ(ExitCode(window.WaitExit()), code) << window.err();
        const std::string err = window.err();
        EXPECT_THAT(err, HasSubstr(std::string("tolvane: stopped by ") + name +
                                   " during the upload, after sending "));
        EXPECT_THAT(err, HasSubstr("): the board may still be waiting for the rest of the image: "
                                   "reset it before the next upload\n"));
        EXPECT_TRUE(sim.waitForHostsGone(kPatience)) << sim.log();
    }
}

} // namespace
