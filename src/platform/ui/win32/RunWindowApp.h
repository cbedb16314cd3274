#pragma once

namespace platform::ui {
class WinApp;
}

namespace platform::ui::win32 {

// The program's start with a window on Windows: registers the common controls, installs the
// Win32 back end and runs app's InitInstance (the main dialog, modal) on this thread. Returns
// the exit status, 0. Call it from the main thread.
int RunWindowApp(WinApp& app);

} // namespace platform::ui::win32
