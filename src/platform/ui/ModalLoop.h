#pragma once

#include <functional>
#include <optional>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Types.h"

namespace platform::ui {

// Serves the calling thread's queue, as every modal loop does (a modal dialog, a message box,
// a file dialog): takes each message, lets `dialog` handle the keyboard messages meant for it
// (IsDialogMessage), and delivers the rest to their windows. Blocks while there is nothing to
// do. Ends when done() returns true (checked before each message) or at the deadline.
// Returns true when done() ended it. Loops nest: a handler may run another one.
bool RunModalLoop(const std::function<bool()>& done, std::optional<TimePoint> deadline = {},
                  WindowHandle dialog = {});

// The dialog's keyboard handling for a message taken from the queue: Escape and Enter on the
// dialog or one of its children become its IDCANCEL / IDOK (or default button) command.
// Returns true when it took the message.
bool IsDialogMessage(WindowHandle dialog, const Msg& msg);

} // namespace platform::ui
