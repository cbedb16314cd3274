#pragma once

#include <string>

// The seam between the Win32 back end's two halves. <windows.h> and the layer's headers cannot
// share a translation unit (WM_*, RGB, LOWORD are macros in one and constants in the other):
// the native half (files that include <windows.h>) and the layer's half (the back end) talk
// through plain types only.
namespace platform::ui::win32 {

// A native window (an HWND).
using NativeWindow = void*;

// What the user did to the native windows, reported by their procedures to the back end,
// which posts it to the layer's queue. Nothing here runs a handler of the layer, except
// serveQueue, which the pump calls only inside a native modal loop.
class NativeInput {
public:
    // A button was clicked (mouse, space bar, its mnemonic).
    virtual void clicked(NativeWindow control) = 0;
    // The text of an edit box or a combo box's edit field is now `text` (UTF-8).
    virtual void textTyped(NativeWindow control, std::string text) = 0;
    // Item `index` of a combo box's list was chosen.
    virtual void itemChosen(NativeWindow control, int index) = 0;
    // The keyboard focus moved to this control.
    virtual void focusMoved(NativeWindow control) = 0;
    // Enter or Escape in a dialog (not taken by an open drop-down list).
    virtual void keyPressed(NativeWindow dialog, unsigned virtualKey) = 0;
    // A system command: SC_CLOSE (close button, Alt+F4), SC_MINIMIZE, SC_RESTORE, or a
    // system-menu entry of the program.
    virtual void systemCommand(NativeWindow dialog, unsigned command) = 0;
    // A native modal loop (the system menu's tracking, moving the window) began or ended.
    virtual void nativeLoopEntered() = 0;
    virtual void nativeLoopLeft() = 0;
    // Inside a native modal loop: the queue has something, or its next timer is due.
    virtual void serveQueue() = 0;

protected:
    ~NativeInput() = default;
};

} // namespace platform::ui::win32
