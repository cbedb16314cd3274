#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The tests' eyes and hands on native windows (HWNDs as void*): what the system shows, and
// input that goes through the system's own controls. Plain types, so that the tests that drive
// the layer can use them (<windows.h> and the layer's headers do not mix).
namespace probe {

using Hwnd = void*;

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

std::string ClassName(Hwnd window);
// GetDlgCtrlID as the template stores it: IDC_STATIC reads -1.
int ControlId(Hwnd window);
std::string Text(Hwnd window);
std::uint32_t Style(Hwnd window);
// The window's rectangle in its parent's client area.
Box RectInParent(Hwnd window);
Box ClientRect(Hwnd window);
bool Enabled(Hwnd window);
bool Visible(Hwnd window);
bool Iconic(Hwnd window);
int Check(Hwnd button);
std::vector<std::string> ComboItems(Hwnd combo);
int ComboSelection(Hwnd combo);
bool DropDownOpen(Hwnd combo);
int ProgressPos(Hwnd bar);
int ProgressHigh(Hwnd bar);
std::uint32_t ProgressBarColour(Hwnd bar);
bool HasIcon(Hwnd dialog);
// The dialog's tab stops from the first, as Tab walks them.
std::vector<Hwnd> TabOrder(Hwnd dialog);
Hwnd Focus();
// The texts of the system menu's entries ("" for a separator), and their ids.
std::vector<std::string> SystemMenuTexts(Hwnd dialog);
std::vector<unsigned> SystemMenuIds(Hwnd dialog);
// A visible top-level window of this thread with this caption; nullptr when none.
Hwnd FindWindowByCaption(const std::string& caption);
// From any thread: waits for a visible dialog window with this caption, looking every few
// milliseconds; nullptr when none came within the limit.
Hwnd WaitForDialog(const std::string& caption, int limitMs);
// From any thread: waits until the window is gone or hidden; false at the limit.
bool WaitUntilGone(Hwnd window, int limitMs);
// The window that owns a top-level window.
Hwnd Owner(Hwnd window);
// The dialog's client area pixel at (x, y), 0x00BBGGRR.
std::uint32_t PixelAt(Hwnd window, int x, int y);
// Some pixel of row y of the window's client area is colour (a classic bar draws in blocks).
bool RowHolds(Hwnd window, int y, std::uint32_t colour);
// The window's children in order: the first, then each one's next (nullptr after the last).
Hwnd FirstChild(Hwnd window);
Hwnd NextSibling(Hwnd window);
// The width in pixels of the control's text in the control's own font.
int TextWidth(Hwnd control);
// The size of the control's text as the control draws it (its font, one line, "&" marking a
// mnemonic unless the control shows prefixes as they are).
Box TextBox(Hwnd control);
// The face the system drew the control's font in (after its substitutions), and its height in
// pixels.
std::string FontFace(Hwnd control);
// The window's rectangle in the client area of an ancestor.
Box RectIn(Hwnd window, Hwnd ancestor);
// GetSystemMetrics, and the screen's dots per inch as the system draws at.
int SystemMetric(int index);
int ScreenDpi();

// The window's client area as the screen shows it, three bytes (red, green, blue) a pixel.
struct ScreenShot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};
ScreenShot CaptureClient(Hwnd window);
// Writes the picture as a 24-bit BMP file; false when it could not.
bool SaveBmp(const ScreenShot& shot, const std::string& path);

// Input, posted as the system posts it.
void Click(Hwnd control);
void Type(Hwnd control, const std::string& ascii);
void PressKey(Hwnd target, unsigned virtualKey);
void OpenDropDown(Hwnd combo);
// The focus's window inside a combo box (its edit field).
Hwnd ComboEdit(Hwnd combo);
void ChooseSystemMenuItem(Hwnd dialog, unsigned id);
void CloseButton(Hwnd dialog);
void MinimiseButton(Hwnd dialog);

} // namespace probe
