#pragma once

namespace platform::ui {
class WinApp;
}

namespace platform::ui::wx {

// Exit status when there is no display to open the window on (EX_USAGE).
constexpr int kNoDisplayExitCode = 64;

// The program's start with a window: brings up wxWidgets on the display, installs the wx
// back end and runs app's InitInstance (the main dialog, modal) on this thread. Returns the exit
// status: 0, or kNoDisplayExitCode after telling standard error that there is no display and
// pointing to `tolvane upload`. Call it from the main thread.
int RunWindowApp(WinApp& app, int argc, char** argv);

// From any thread, for a program being stopped (a stop signal): while RunWindowApp runs, every
// message box is confirmed and every file dialog cancelled as it opens, and one open now is
// closed so, on the window's thread, so that nothing waits for a user who will not answer.
// Nothing when RunWindowApp is not running.
void DismissBoxes();

} // namespace platform::ui::wx
