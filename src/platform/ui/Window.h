#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

namespace platform::ui {

// A window seen through its handle, like the desktop framework's window class: every call
// goes to the window named by the handle, on the window's own thread (a call from another
// thread is carried there and waited for). A handle whose window is gone makes every call a
// no-op returning 0 / false / empty.
class Window {
public:
    Window() = default;
    explicit Window(WindowHandle handle) : hWnd_(handle) {}
    virtual ~Window() = default;
    Window(const Window&) = default;
    Window& operator=(const Window&) = default;

    WindowHandle GetSafeHwnd() const { return hWnd_; }
    // Binds this object to a window (control wrappers are bound by data exchange).
    void Attach(WindowHandle handle) { hWnd_ = handle; }
    WindowHandle Detach();
    bool IsWindow() const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    std::string GetWindowText() const;
    void SetWindowText(std::string_view text) const;
    int GetDlgCtrlID() const;
    Window GetParent() const;
    // The child with this control id (an invalid Window if there is none).
    Window GetDlgItem(int id) const;

    // Returns true if the window was disabled before.
    bool EnableWindow(bool enable = true) const;
    bool IsWindowEnabled() const;
    bool IsWindowVisible() const;
    bool IsIconic() const;

    // Outer rectangle in screen coordinates.
    void GetWindowRect(Rect& rect) const;
    // (0, 0, client width, client height).
    void GetClientRect(Rect& rect) const;
    void ScreenToClient(Point& point) const;
    void ScreenToClient(Rect& rect) const;
    void ClientToScreen(Point& point) const;
    void ClientToScreen(Rect& rect) const;
    // Z order is not modelled: insertAfter is accepted and ignored (as with SWP_NOZORDER).
    bool SetWindowPos(WindowHandle insertAfter, int x, int y, int cx, int cy, UINT flags) const;

    // Marks (part of) the client area for repainting; a WM_PAINT follows when the queue is
    // otherwise empty. rect null: the whole client area.
    void InvalidateRect(const Rect* rect, bool erase = true) const;
    void Invalidate(bool erase = true) const { InvalidateRect(nullptr, erase); }
    // The pending update rectangle (client coordinates); false when nothing is to be painted.
    bool GetUpdateRect(Rect& rect) const;

    // Returns the previous icon of that size.
    Icon SetIcon(Icon icon, bool bigIcon) const;
    Icon GetIcon(bool bigIcon) const;
    // The window's system menu, or nullptr without WS_SYSMENU. revert=true restores the
    // default items first. The menu lives as long as the window; use it on its thread only.
    Menu* GetSystemMenu(bool revert) const;

    Window SetFocus() const;
    // The focused child of this dialog.
    Window GetFocus() const;

    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) const;
    bool KillTimer(UINT_PTR id) const;

    // A modal message box owned by this window; returns the button that closed it.
    int MessageBox(std::string_view text, std::string_view caption = {}, UINT type = MB_OK) const;

    bool DestroyWindow() const;

    friend bool operator==(const Window& a, const Window& b) { return a.hWnd_ == b.hWnd_; }

protected:
    WindowHandle hWnd_;
};

// The text the window shows while the pointer rests on it (a tooltip); "" for none. An addition
// of this layer, for what the window program adds to the dialog: the dialog itself sets none.
void SetToolTip(WindowHandle window, std::string_view text);

} // namespace platform::ui
