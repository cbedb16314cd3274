/*
 * Shows a modal message box through the back end while its owner is disabled. The
 * application-level entry point passes a null owner, which resolves to the main window if that
 * exists.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/Backend.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

WindowHandle ownerOrMainWindow(WindowHandle owner) {
    if (!owner) {
        if (const Window* main = AfxGetMainWnd()) {
            owner = main->GetSafeHwnd();
        }
    }
    // A handle whose window is gone becomes null, so the box opens without an owner.
    return IsWindow(owner) ? owner : WindowHandle();
}

} // namespace

int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption, UINT type) {
    owner = ownerOrMainWindow(owner);
    // The owner takes no input while its box is open, as on the desktop.
    const bool disabledOwner = owner && !Window(owner).EnableWindow(false);
    const int result =
        CurrentBackend().showMessageBox(MessageBoxRequest{owner, text, caption, type});
    if (disabledOwner) {
        Window(owner).EnableWindow(true);
    }
    return result;
}

} // namespace platform::ui

namespace platform {

int ShowAppMessageBox(std::string_view text, unsigned type) {
    const ui::WinApp* app = ui::AfxGetApp();
    return ui::MessageBox(ui::WindowHandle(), text, app != nullptr ? app->appName() : "tolvane",
                          type);
}

} // namespace platform
