#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

class wxWindow;

// The user's hand and eye on real windows, for the window tests.
namespace wxtest {

// Moves the pointer into the widget (by default its centre; fx, fy are fractions of its width
// and height) and clicks, through the X server (XTest): GTK sees a real click, so a disabled
// widget ignores it as it would a user's.
void ClickWidget(wxWindow* widget, double fx = 0.5, double fy = 0.5);
// Presses a key, or types text, wherever the X server has the keyboard focus.
void PressKey(int keyCode, int modifiers = 0);
void TypeKeys(const std::string& text);

// The same hand for a window that must take the input by itself: a click on the widget, or
// the window manager's close request for a top-level window (WM_DELETE_WINDOW, as its
// caption's close button sends), made ready now and done later from any thread. Unlike the
// functions above, which let wx deliver the input before they return, these only hand it
// to the X server (the click through xdotool): the window under test takes it when it next
// serves its events, or never if it does not.
std::function<void()> ReadyClick(wxWindow* widget);
// Runs xdotool with these arguments and waits for it; once it has ended, the X server has
// taken its input. For windows of another process, which have no wxWindow here.
bool RunXdotool(const std::vector<std::string>& args);
std::function<void()> ReadyCloseRequest(wxWindow* topLevel);

// Gives the keyboard to a top-level window, as a window manager does to the window a user
// works in (without one, X gives it to whatever is under the pointer).
void GiveKeyboardTo(wxWindow* topLevel);

// The screen's pixels as the X server has them, read with xwd (wx's screen DC keeps serving
// the first picture it read under GTK 3). An invalid image when xwd is missing or fails.
wxImage CaptureScreen();
bool XwdInstalled();
// A rectangle of the screen saved as PNG; one pixel (black when the capture failed).
bool SaveScreenshot(const wxRect& area, const std::string& path);
wxColour ScreenPixel(const wxPoint& at);

} // namespace wxtest
