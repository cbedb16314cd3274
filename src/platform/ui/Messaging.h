#pragma once

#include "platform/ui/Types.h"

// The message functions the application code calls, as on the desktop.
namespace platform::ui {

// Delivers a message to a window's procedure and returns its result. On the window's own
// thread this is a direct call; from another thread the message is queued and the caller waits
// until the owning thread has handled it. Returns 0 when the window does not exist or is
// destroyed, or its thread's queue shuts down, before the message is handled.
LRESULT SendMessage(WindowHandle window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Queues a message for the window's thread. Any thread. False if the window does not exist.
bool PostMessage(WindowHandle window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the next message of the calling thread's queue.
// Cross-thread sends are served inside the call. False when nothing is queued.
bool PeekMessage(Msg& msg, UINT flags);

// Blocks the calling thread until its queue has a message, a timer is due, or the queue is
// woken (MessageQueue::wake).
void WaitMessage();
// Delivers every message queued for the calling thread, each by a synchronous send to its
// window, and returns when the queue is empty. Messages are not translated; one whose window
// is gone is dropped.
void PumpMessages();

// True while the window exists. Any thread.
bool IsWindow(WindowHandle window);

// Window timers of the calling thread's windows (see MessageQueue::setTimer). SetTimer returns
// the id, or 0 when the window does not exist.
UINT_PTR SetTimer(WindowHandle window, UINT_PTR id, UINT elapseMs);
bool KillTimer(WindowHandle window, UINT_PTR id);

} // namespace platform::ui
