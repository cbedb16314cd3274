#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Types.h"

namespace platform::ui {

class MessageQueue;
struct WindowState;

// What runs a window's messages: a control's built-in procedure or a dialog's message map.
class WindowProcedure {
public:
    virtual LRESULT WindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The window is gone (after WM_DESTROY and its children's destruction).
    virtual void WindowGone(WindowHandle) {}

protected:
    ~WindowProcedure() = default;
};

enum class WindowClass {
    Dialog,
    Static,
    Button,
    Edit,
    ComboBox,
    ProgressBar,
};

struct ButtonData {
    int check = 0;        // BST_UNCHECKED / BST_CHECKED
    bool pressed = false; // between button-down and button-up of a click
};

struct EditData {
    bool replaceAll = false; // the whole text is selected: typing replaces it
};

struct ComboBoxData {
    std::vector<std::string> items;
    int curSel = -1;         // -1: none; the edit field is the window text
    bool replaceAll = false; // the edit field's text is selected: typing replaces it
};

struct ProgressData {
    int low = 0;
    int high = 100;
    int pos = 0;
    COLORREF barColor = CLR_DEFAULT;
};

using ControlData = std::variant<std::monostate, ButtonData, EditData, ComboBoxData, ProgressData>;

// Frame thickness of a top-level window: outer rectangle minus client area.
struct FrameInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const FrameInsets&) const = default;
};

// Everything the layer knows of one live window. Owned by the layer and touched only on the
// thread that owns the window; back ends read it in their hooks to render the window.
struct WindowState {
    WindowHandle handle;
    WindowClass cls = WindowClass::Dialog;
    int id = 0;          // control id; IDC_STATIC (-1) for none
    std::string text;    // caption, label, edit text, combo edit field
    std::string toolTip; // shown while the pointer rests on the window; "" for none
    int imageId = 0;     // picture controls
    unsigned style = 0;
    unsigned exStyle = 0;
    Rect rect;         // top-level: outer rectangle on the screen;
                       // child: rectangle in the parent's client coordinates
    FrameInsets frame; // top-level: from the back end when created
    bool enabled = true;
    bool visible = false;
    bool iconic = false;
    WindowHandle parent;                // children: the dialog; top-level: none
    WindowHandle owner;                 // top-level: the window it is modal to, if any
    std::vector<WindowHandle> children; // in creation (tab) order
    WindowHandle focus;                 // dialogs: the child with the keyboard focus
    Icon bigIcon;
    Icon smallIcon;
    std::optional<Menu> systemMenu; // windows with WS_SYSMENU
    BaseUnits baseUnits;            // dialogs: from the dialog font
    Rect updateRect;                // client coordinates; empty when nothing to repaint
    bool eraseOnPaint = false;
    ControlData data;
    WindowProcedure* procedure = nullptr;
    std::shared_ptr<MessageQueue> queue; // the owning thread's queue
    bool destroying = false;             // DestroyWindow has begun

    // The client rectangle in client coordinates (0, 0, width, height).
    Rect clientRect() const;
    // Where the client area's origin is on the screen.
    Point clientOrigin() const;
};

// The state of a live window owned by the calling thread; nullptr when the window is gone or
// belongs to another thread.
WindowState* FindWindowState(WindowHandle handle);

} // namespace platform::ui
