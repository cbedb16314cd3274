// The window's entry point: without a display, a message pointing to the command line and
// exit status 64, before anything of wx is touched; with one, the window program as a user
// starts it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "NativeInput.h"
#include "WindowTestEnvironment.h"

#include "platform/ui/Display.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/wx/RunWindowApp.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"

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

// The WM_CLASS instance and class of every top-level window on the screen.
std::vector<std::pair<std::string, std::string>> WindowClasses() {
    std::vector<std::pair<std::string, std::string>> classes;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return classes;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            XClassHint hint{};
            if (XGetClassHint(display, children[i], &hint) != 0) {
                classes.emplace_back(hint.res_name != nullptr ? hint.res_name : "",
                                     hint.res_class != nullptr ? hint.res_class : "");
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return classes;
}

// The value of a key of the desktop entry; empty when it has none.
std::string DesktopEntryValue(const std::string& key) {
    std::ifstream entry(TOLVANE_DESKTOP_ENTRY);
    for (std::string line; std::getline(entry, line);) {
        if (line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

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
    test_support::ChildOptions options;
    // A program built with a sanitizer needs the suppressions these tests have built in.
    for (const auto& [variable, value] : wxtest::ChildSanitizerOptions()) {
        options.environment[variable] = value;
    }
    options.unset = {"GDK_GL"};
    options.stderrInherited = true;
    options.splitReport = false;
    test_support::ChildProcess child(TOLVANE_WINDOW_BIN, {TOLVANE_WINDOW_BIN}, options);
    ASSERT_TRUE(child.started()) << child.error();
    const auto pixel = [](int x, int y) { return wxtest::ScreenPixel(wxPoint(x, y)); };
    // Each look reads the screen: every 50 ms, at most 20 s.
    const auto waitFor = [](const std::function<bool()>& condition) {
        return Eventually(condition, std::chrono::seconds(20),
                          test_support::Every(std::chrono::milliseconds(50)));
    };
    // The main window stands at the top left corner; its client area is white.
    EXPECT_TRUE(waitFor([&] { return pixel(515, 150) == *wxWHITE; })) << "no main window";
    // Docks and task bars match it to the desktop entry by its WM_CLASS.
    const std::string wmClass = DesktopEntryValue("StartupWMClass");
    EXPECT_FALSE(wmClass.empty()) << "the desktop entry has no StartupWMClass";
    const auto classes = WindowClasses();
    EXPECT_TRUE(std::ranges::any_of(
        classes,
        [&](const auto& hint) { return hint.first == "tolvane" && hint.second == wmClass; }))
        << "no window of class " << wmClass;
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
    child.stop();
}

} // namespace
