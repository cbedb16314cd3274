#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Backend.h"
#include "platform/ui/Types.h"
#include "platform/ui/WindowState.h"

// The layer's own bookkeeping of live windows; not for application code.
namespace platform::ui::detail {

// Gives the window a new handle, records it and tells its queue and the back end.
WindowHandle registerWindow(const std::shared_ptr<WindowState>& state);
// The window's state from any thread (only its queue may be read off its thread).
std::shared_ptr<WindowState> lookup(WindowHandle handle);
// Forgets every window of this queue (its thread has ended).
void forgetQueueWindows(const MessageQueue& queue);

// Runs f on the window's thread with its state; waits for it when called from another thread.
// False when the window is gone before f could run.
bool withWindow(WindowHandle handle, const std::function<void(WindowState&)>& f);

// Calls the window's procedure (owning thread), keeping the state alive meanwhile.
LRESULT deliver(const std::shared_ptr<WindowState>& state, UINT message, WPARAM wParam,
                LPARAM lParam);

// Destroys the window and its children: WM_DESTROY first (parent before children), then the
// window leaves its queue, the registry and the back end. Owning thread only.
bool destroyWindow(WindowHandle handle);

void notifyChanged(const WindowState& state, WindowChange change);

// Processing every window gets for messages its procedure leaves alone.
LRESULT defWindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam);

// Adds rect (client coordinates; null = all) to the window's update area.
void invalidate(WindowState& state, const Rect* rect, bool erase);

// True when the window and every ancestor are enabled: it may take user input.
bool acceptsInput(const WindowState& state);

// The system menu a window with WS_SYSMENU starts with.
Menu makeDefaultSystemMenu(WindowHandle owner, unsigned style);

// The child of `parent` with this control id, or a null handle.
WindowHandle findChild(const WindowState& parent, int id);

} // namespace platform::ui::detail
