#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace detail {

// Builds the items in menu order from the style bits. With WS_MINIMIZEBOX alone the menu is
// Restore, Move, Minimize, separator, Close; with none of the tested bits it is Move, separator,
// Close. Restore starts greyed.
Menu makeDefaultSystemMenu(WindowHandle owner, unsigned style) {
    std::vector<MenuItem> items;
    if ((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0) {
        items.push_back(MenuItem{MF_GRAYED, SC_RESTORE, "&Restore"});
    }
    items.push_back(MenuItem{MF_STRING, SC_MOVE, "&Move"});
    if ((style & WS_THICKFRAME) != 0) {
        items.push_back(MenuItem{MF_STRING, SC_SIZE, "&Size"});
    }
    if ((style & WS_MINIMIZEBOX) != 0) {
        items.push_back(MenuItem{MF_STRING, SC_MINIMIZE, "Mi&nimize"});
    }
    if ((style & WS_MAXIMIZEBOX) != 0) {
        items.push_back(MenuItem{MF_STRING, SC_MAXIMIZE, "Ma&ximize"});
    }
    items.push_back(MenuItem{MF_SEPARATOR, 0, {}});
    items.push_back(MenuItem{MF_STRING, SC_CLOSE, "&Close\tAlt+F4"});
    return Menu(owner, std::move(items));
}

} // namespace detail

// Gives up the handle and leaves this object unbound; the window itself lives on.
WindowHandle Window::Detach() {
    return std::exchange(hWnd_, WindowHandle());
}

bool Window::IsWindow() const {
    return ui::IsWindow(hWnd_);
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ui::SendMessage(hWnd_, message, wParam, lParam);
}

bool Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ui::PostMessage(hWnd_, message, wParam, lParam);
}

// Asks for the length first, then for the text. For "abc" the length is 3 and the buffer size
// passed is 4: three characters, plus the terminator that lands on the string's own terminating
// null.
std::string Window::GetWindowText() const {
    const auto length =
        static_cast<std::size_t>(std::max<LRESULT>(0, SendMessage(WM_GETTEXTLENGTH)));
    std::string text(length, '\0');
    const LRESULT got = SendMessage(WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()));
    // The text may have become shorter between the two messages, so the string is cut to the count
    // really copied. Negative answers count as 0.
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(0, got)));
    return text;
}

void Window::SetWindowText(std::string_view text) const {
    // A string_view need not end in a null character, but the receiver reads a C string; the copy
    // supplies the terminator and lives until SendMessage returns.
    const std::string copy(text);
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

int Window::GetDlgCtrlID() const {
    int id = 0;
    detail::withWindow(hWnd_, [&](WindowState& s) { id = s.id; });
    return id;
}

Window Window::GetParent() const {
    WindowHandle parent;
    detail::withWindow(hWnd_, [&](WindowState& s) { parent = s.parent; });
    return Window(parent);
}

Window Window::GetDlgItem(int id) const {
    WindowHandle child;
    detail::withWindow(hWnd_, [&](WindowState& s) { child = detail::findChild(s, id); });
    return Window(child);
}

// The flag is changed and reported to the back end first; WM_ENABLE follows outside the lambda, so
// a handler that asks IsWindowEnabled already sees the new state. Setting the state the window
// already has sends nothing.
bool Window::EnableWindow(bool enable) const {
    bool wasDisabled = false;
    bool changed = false;
    detail::withWindow(hWnd_, [&](WindowState& s) {
        wasDisabled = !s.enabled;
        if (s.enabled != enable) {
            s.enabled = enable;
            changed = true;
            detail::notifyChanged(s, WindowChange::Enabled);
        }
    });
    if (changed) {
        SendMessage(WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool Window::IsWindowEnabled() const {
    bool enabled = false;
    detail::withWindow(hWnd_, [&](WindowState& s) { enabled = s.enabled; });
    return enabled;
}

bool Window::IsWindowVisible() const {
    bool visible = false;
    detail::withWindow(hWnd_, [&](WindowState& s) { visible = s.visible; });
    return visible;
}

bool Window::IsIconic() const {
    bool iconic = false;
    detail::withWindow(hWnd_, [&](WindowState& s) { iconic = s.iconic; });
    return iconic;
}

void Window::GetWindowRect(Rect& rect) const {
    detail::withWindow(hWnd_, [&](WindowState& s) {
        rect = s.rect;
        // A child's rectangle is relative to its parent's client area, so it is shifted by that
        // area's screen origin: a child at (10, 20) in a dialog whose client area starts at (103,
        // 126) is at (113, 146). A top-level rectangle is already in screen coordinates.
        if (s.parent) {
            if (const auto parent = detail::lookup(s.parent)) {
                const Point origin = parent->clientOrigin();
                rect.OffsetRect(origin.x, origin.y);
            }
        }
    });
}

void Window::GetClientRect(Rect& rect) const {
    detail::withWindow(hWnd_, [&](WindowState& s) { rect = s.clientRect(); });
}

void Window::ScreenToClient(Point& point) const {
    detail::withWindow(hWnd_, [&](WindowState& s) {
        // The origin is subtracted here and added in ClientToScreen: with a client origin of (103,
        // 126), screen point (113, 146) becomes (10, 20).
        const Point origin = s.clientOrigin();
        point.x -= origin.x;
        point.y -= origin.y;
    });
}

void Window::ScreenToClient(Rect& rect) const {
    detail::withWindow(hWnd_, [&](WindowState& s) {
        const Point origin = s.clientOrigin();
        rect.OffsetRect(-origin.x, -origin.y);
    });
}

void Window::ClientToScreen(Point& point) const {
    detail::withWindow(hWnd_, [&](WindowState& s) {
        const Point origin = s.clientOrigin();
        point.x += origin.x;
        point.y += origin.y;
    });
}

void Window::ClientToScreen(Rect& rect) const {
    detail::withWindow(hWnd_, [&](WindowState& s) {
        const Point origin = s.clientOrigin();
        rect.OffsetRect(origin.x, origin.y);
    });
}

// Moves first and sizes second, because the new right and bottom are counted from the new left and
// top. From {10, 10, 110, 60}, a call with x 20, y 30, cx 200, cy 80 and no flags gives {20, 30,
// 120, 80} and then {20, 30, 220, 110}. Returns true whenever the window was reached, even if
// nothing changed.
bool Window::SetWindowPos(WindowHandle, int x, int y, int cx, int cy, UINT flags) const {
    return detail::withWindow(hWnd_, [&](WindowState& s) {
        Rect r = s.rect;
        if ((flags & SWP_NOMOVE) == 0) {
            r = Rect{x, y, x + r.Width(), y + r.Height()};
        }
        if ((flags & SWP_NOSIZE) == 0) {
            r.right = r.left + cx;
            r.bottom = r.top + cy;
        }
        if (r != s.rect) {
            s.rect = r;
            detail::notifyChanged(s, WindowChange::Geometry);
            detail::invalidate(s, nullptr, true);
        }
    });
}

void Window::InvalidateRect(const Rect* rect, bool erase) const {
    const std::optional<Rect> area = rect != nullptr ? std::optional<Rect>(*rect) : std::nullopt;
    detail::withWindow(
        hWnd_, [&](WindowState& s) { detail::invalidate(s, area ? &*area : nullptr, erase); });
}

// Only looks at the pending area: it stays pending after the call.
bool Window::GetUpdateRect(Rect& rect) const {
    bool pending = false;
    detail::withWindow(hWnd_, [&](WindowState& s) {
        rect = s.updateRect;
        pending = !s.updateRect.IsRectEmpty();
    });
    return pending;
}

Icon Window::SetIcon(Icon icon, bool bigIcon) const {
    return Icon::fromParam(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, icon.toLResult()));
}

Icon Window::GetIcon(bool bigIcon) const {
    return Icon::fromParam(SendMessage(WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL, 0));
}

Menu* Window::GetSystemMenu(bool revert) const {
    Menu* menu = nullptr;
    detail::withWindow(hWnd_, [&](WindowState& s) {
        if ((s.style & WS_SYSMENU) == 0 || s.parent) {
            return;
        }
        if (revert) {
            s.systemMenu = detail::makeDefaultSystemMenu(s.handle, s.style);
            detail::notifyChanged(s, WindowChange::SystemMenu);
            return; // the desktop returns no menu when reverting
        }
        // The menu is built on the first request and kept in the window's state. Later calls
        // return the same object, so changes made through the pointer last until a revert.
        if (!s.systemMenu) {
            s.systemMenu = detail::makeDefaultSystemMenu(s.handle, s.style);
        }
        menu = &*s.systemMenu;
    });
    return menu;
}

// Focus is a field of the parent dialog, not of the focused window, so the change is stored and
// reported there. A window without a live parent changes nothing, and the result is then an
// unbound Window.
Window Window::SetFocus() const {
    WindowHandle previous;
    detail::withWindow(hWnd_, [&](WindowState& s) {
        const auto dialog = detail::lookup(s.parent);
        if (!dialog) {
            return;
        }
        previous = dialog->focus;
        if (previous != s.handle) {
            dialog->focus = s.handle;
            detail::notifyChanged(*dialog, WindowChange::Focus);
        }
    });
    return Window(previous);
}

Window Window::GetFocus() const {
    WindowHandle focus;
    detail::withWindow(hWnd_, [&](WindowState& s) { focus = s.focus; });
    return Window(focus);
}

UINT_PTR Window::SetTimer(UINT_PTR id, UINT elapseMs) const {
    return ui::SetTimer(hWnd_, id, elapseMs);
}

bool Window::KillTimer(UINT_PTR id) const {
    return ui::KillTimer(hWnd_, id);
}

int Window::MessageBox(std::string_view text, std::string_view caption, UINT type) const {
    return ui::MessageBox(hWnd_, text, caption, type);
}

void SetToolTip(WindowHandle window, std::string_view text) {
    detail::withWindow(window, [&](WindowState& s) {
        if (s.toolTip != text) {
            s.toolTip = std::string(text);
            detail::notifyChanged(s, WindowChange::ToolTip);
        }
    });
}

bool Window::DestroyWindow() const {
    bool destroyed = false;
    // detail::destroyWindow refuses calls from other threads, so the call is carried to the owning
    // thread. The result is false when the window is gone or its destruction has already begun.
    detail::withWindow(hWnd_, [&](WindowState& s) { destroyed = detail::destroyWindow(s.handle); });
    return destroyed;
}

} // namespace platform::ui
