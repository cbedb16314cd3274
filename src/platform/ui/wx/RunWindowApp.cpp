#include "platform/ui/wx/RunWindowApp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include "platform/UserMessage.h"
#include "platform/ui/Display.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/wx/GtkCalls.h"
#include "platform/ui/wx/WxBackend.h"

namespace platform::ui::wx {

namespace {

// wx's reports go to standard error: a modal log window would stand outside the layer's
// queue, and nobody drives it in the tests.
void QuietAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                 const wxString& msg) {
    platform::WriteErrorMessage(std::string("wx assertion ") + cond.utf8_str().data() +
                                " failed in " + func.utf8_str().data() + " (" +
                                file.utf8_str().data() + ":" + std::to_string(line) +
                                "): " + msg.utf8_str().data());
}

// The back end RunWindowApp runs, for DismissBoxes: a stop signal's thread asks for it
// while the window's thread may be ending it.
std::mutex g_runningMutex;
WxBackend* g_running = nullptr;

void SetRunningBackend(WxBackend* backend) {
    const std::lock_guard lock(g_runningMutex);
    g_running = backend;
}

} // namespace

void DismissBoxes() {
    const std::lock_guard lock(g_runningMutex);
    if (g_running == nullptr || wxTheApp == nullptr) {
        return;
    }
    // Run on the window's thread, by its event loop (also a box's own); the back end is looked
    // up again there, as it may have ended by then.
    wxTheApp->CallAfter([] {
        const std::lock_guard inner(g_runningMutex);
        if (g_running != nullptr) {
            g_running->dismissBoxes();
        }
    });
}

int RunWindowApp(WinApp& app, int argc, char** argv) {
    if (!HasDisplay()) {
        ReportNoDisplay("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
        return kNoDisplayExitCode;
    }
    // The window is placed at the screen's top left corner; X11 (also through XWayland)
    // lets a program place its windows, Wayland does not.
    if (const char* x11 = std::getenv("DISPLAY"); x11 != nullptr && *x11 != '\0') {
        setenv("GDK_BACKEND", "x11", 0);
    }
    // Nothing here draws with OpenGL. On a display without it (Xvfb, VNC, a remote X
    // session) GDK's GL set-up left every window after the first unpainted, message boxes and
    // the about box black; without GL they draw as the first does.
    setenv("GDK_GL", "disable", 0);
    // Only the program's name goes to wx: the command line belongs to tolvane.
    int wxArgc = argc > 0 ? 1 : 0;
    char* wxArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    // The windows' WM_CLASS is the application's name and that name capitalised ("tolvane",
    // "Tolvane"), not the program file's: docks and task bars find the desktop entry by it
    // (its StartupWMClass). GTK takes the first as it starts, and wx gives it the second.
    std::string className = app.appName();
    if (!className.empty()) {
        className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    }
    SetProgramName(app.appName().c_str());
    auto* wxapp = new wxApp;
    wxapp->SetAppName(wxString::FromUTF8(className));
    wxApp::SetInstance(wxapp);
    wxSetAssertHandler(QuietAssert);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        ReportNoDisplay("the display could not be opened");
        return kNoDisplayExitCode;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        WxBackend backend;
        InstallBackend(&backend);
        SetRunningBackend(&backend);
        app.InitInstance();
        SetRunningBackend(nullptr);
        InstallBackend(nullptr);
    }
    wxEntryCleanup();
    return 0;
}

} // namespace platform::ui::wx
