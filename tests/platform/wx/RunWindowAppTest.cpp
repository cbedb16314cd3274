// The window's entry point: without a display, a message pointing to the command line and
// exit status 64, before anything of wx is touched; with one, the window program as a user
// starts it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <wx/uiaction.h>

#include "NativeInput.h"
#include "WindowTestEnvironment.h"

#include "platform/ui/Display.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/wx/RunWindowApp.h"

namespace {

// Unsets an environment variable for one test and puts it back.
class UnsetVariable {
public:
    explicit UnsetVariable(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) {
            m_saved = value;
        }
        unsetenv(name);
    }
    ~UnsetVariable() {
        if (m_saved) {
            setenv(m_name, m_saved->c_str(), 1);
        }
    }
    UnsetVariable(const UnsetVariable&) = delete;
    UnsetVariable& operator=(const UnsetVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST(RunWindowAppTest, WithoutADisplayPointsToTheCommandLineAndExits64) {
    const UnsetVariable display("DISPLAY");
    const UnsetVariable wayland("WAYLAND_DISPLAY");
    char name[] = "tolvane";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStderr();
    platform::ui::WinApp app;
    const int status = platform::ui::wx::RunWindowApp(app, 1, argv);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 64);
    EXPECT_FALSE(platform::ui::HasDisplay());
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
    EXPECT_NE(said.find("tolvane upload"), std::string::npos) << said;
}

// The window program, started as a desktop starts it: with the environment the session has
// (no GDK_GL), on the test's display. Its second window (the about box) is drawn, not left
// black as GDK's GL set-up left it on displays without OpenGL.
TEST(RunWindowAppTest, TheProgramsAboutBoxIsDrawn) {
    SKIP_WITHOUT_DISPLAY();
    if (!wxtest::XwdInstalled()) {
        GTEST_SKIP() << "xwd (x11-apps) is needed to read the screen";
    }
    // A program built with ThreadSanitizer needs the suppressions these tests have built in.
    const std::string suppressions = wxtest::ArtifactDir() + "/library-races.supp";
    std::ofstream(suppressions) << wxtest::kLibraryRaceSuppressions;
    const char* inherited = std::getenv("TSAN_OPTIONS");
    const std::string tsanOptions =
        std::string(inherited != nullptr ? inherited : "") + " suppressions=" + suppressions;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TSAN_OPTIONS", tsanOptions.c_str(), 1);
        unsetenv("GDK_GL");
        execl(TOLVANE_WINDOW_BIN, TOLVANE_WINDOW_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto pixel = [](int x, int y) { return wxtest::ScreenPixel(wxPoint(x, y)); };
    const auto waitFor = [](const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };
    // The main window stands at the top left corner; its client area is white.
    EXPECT_TRUE(waitFor([&] { return pixel(515, 150) == *wxWHITE; })) << "no main window";
    const wxColour before = pixel(150, 60);
    wxUIActionSimulator hand;
    hand.MouseMove(515, 150);
    hand.MouseClick();
    hand.Char('A', wxMOD_ALT);
    // The about box opens over the window's top left part.
    EXPECT_TRUE(waitFor([&] {
        const wxColour now = pixel(150, 60);
        return now != before && now != *wxBLACK;
    })) << "the about box did not appear drawn";
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace
