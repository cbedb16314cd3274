#pragma once

#include <string_view>

#include "platform/ui/Types.h"
#include "platform/ui/WindowState.h"

// A user's hand on a window: each function posts the messages that the action causes
// and returns; the window's thread handles them when it next serves its queue. Any thread.
namespace platform::ui::input {

// Clicks control `id` of the dialog (button down, button up). The control's own procedure
// decides: a disabled control (or one in a disabled dialog) ignores it; an automatic radio
// button checks itself and unchecks its group; buttons notify the dialog with BN_CLICKED.
// False when the dialog has no such control.
bool Click(WindowHandle dialog, int id);
// Replaces the text of edit box or combo box `id` as typing would: select all, then one
// WM_CHAR per character. In a combo box this clears the selection.
bool TypeText(WindowHandle dialog, int id, std::string_view text);
// Picks item `index` from the drop-down list of combo box `id`.
bool SelectItem(WindowHandle dialog, int id, int index);
// Presses a key (WM_KEYDOWN) in the dialog: it goes to the focused control, or the dialog.
bool PressKey(WindowHandle dialog, UINT virtualKey);
// The caption's close button: WM_SYSCOMMAND SC_CLOSE.
bool Close(WindowHandle window);
// Chooses a system-menu item: WM_SYSCOMMAND with its id. False when the menu has no such item.
// Window's thread only (the menu is read).
bool ChooseSystemMenuItem(WindowHandle window, UINT id);
bool Minimise(WindowHandle window);
// The window manager framed a top-level window anew, or resized its client area: the window
// keeps its outer rectangle, its client area becomes what the frame leaves, and it is painted
// again whole (with its background erased).
bool Reframed(WindowHandle window, FrameInsets insets);
bool Restore(WindowHandle window);
// The native window got another outer size than the program asked for (the back end made
// room for controls drawn larger than the program's pixels allowed): the window's rectangle
// keeps its top left corner and takes this size, and it is painted again whole.
bool Resized(WindowHandle window, int width, int height);

} // namespace platform::ui::input
