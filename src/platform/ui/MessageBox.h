#pragma once

#include <string_view>

#include "platform/MessageBox.h"
#include "platform/ui/Types.h"

namespace platform::ui {

// A modal message box, shown by the back end; returns the button that closed it (IDOK).
// owner null: the application's main window, if there is one. The owner is disabled while the
// box is open, and the calling thread's queue keeps being served (timers, posts, sends).
int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption, UINT type);

} // namespace platform::ui
