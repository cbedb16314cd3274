#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Types.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// The application object: one per process, constructed before the program's entry point
// starts the user interface. Its name captions the application's message boxes
// (platform::ShowAppMessageBox).
class WinApp {
public:
    explicit WinApp(std::string_view appName = "tolvane");
    virtual ~WinApp();
    WinApp(const WinApp&) = delete;
    WinApp& operator=(const WinApp&) = delete;

    // The program's start; the base returns true.
    virtual bool InitInstance();

    const std::string& appName() const { return appName_; }

    // The main window: owner of message boxes and dialogs that name no owner.
    Window* m_pMainWnd = nullptr;

private:
    std::string appName_;
};

// The application object, or nullptr when none exists.
WinApp* AfxGetApp();
// Its main window, or nullptr.
Window* AfxGetMainWnd();

} // namespace platform::ui
