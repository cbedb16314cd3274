#include "platform/ui/DeviceContext.h"

#include <utility>

#include "platform/ui/Backend.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

DeviceContext::DeviceContext(WindowHandle window) : window_(window) {}

DeviceContext::~DeviceContext() {
    flush();
}

// An empty brush records nothing, so the back end never sees a fill without a colour.
void DeviceContext::FillRect(const Rect& rect, Brush brush) {
    if (brush) {
        ops_.push_back(DrawOp{DrawOp::Kind::FillRect, rect, brush.color(), {}});
    }
}

void DeviceContext::DrawIcon(int x, int y, Icon icon) {
    if (icon) {
        // The rectangle has no extent because an icon is placed by its top-left corner alone.
        ops_.push_back(DrawOp{DrawOp::Kind::DrawIcon, Rect{x, y, x, y}, 0, icon});
    }
}

COLORREF DeviceContext::SetTextColor(COLORREF color) {
    return std::exchange(textColor_, color);
}

COLORREF DeviceContext::SetBkColor(COLORREF color) {
    return std::exchange(bkColor_, color);
}

int DeviceContext::SetBkMode(int mode) {
    return std::exchange(bkMode_, mode);
}

void DeviceContext::flush() {
    if (ops_.empty()) {
        return;
    }
    // Emptying ops_ before the call makes a second flush do nothing. The batch is dropped when
    // there is no back end or the window is gone.
    const std::vector<DrawOp> ops = std::exchange(ops_, {});
    Backend* backend = InstalledBackend();
    if (const WindowState* state = FindWindowState(window_);
        backend != nullptr && state != nullptr) {
        backend->painted(*state, ops);
    }
}

PaintDC::PaintDC(const Window& window) : DeviceContext(window.GetSafeHwnd()) {
    WindowState* state = FindWindowState(window.GetSafeHwnd());
    if (state == nullptr) {
        return;
    }
    const bool erase = state->eraseOnPaint;
    state->updateRect = Rect{};
    state->eraseOnPaint = false;
    if (erase) {
        SendMessage(state->handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(GetSafeHdc()));
    }
}

// The base destructor flushes again but finds the list empty.
PaintDC::~PaintDC() {
    flush();
}

ControlColors QueryControlColors(WindowHandle control) {
    ControlColors colors;
    const WindowState* state = FindWindowState(control);
    if (state == nullptr) {
        return colors;
    }
    UINT message = WM_CTLCOLORSTATIC;
    WindowHandle target = state->parent;
    switch (state->cls) {
    case WindowClass::Dialog:
        message = WM_CTLCOLORDLG;
        target = control;
        break;
    case WindowClass::Button: {
        // Push buttons ask as buttons; the other types, such as check boxes and group boxes, ask
        // as static text.
        const unsigned type = state->style & BS_TYPEMASK;
        message =
            type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
        break;
    }
    case WindowClass::Edit:
    case WindowClass::ComboBox:
        message = WM_CTLCOLOREDIT;
        break;
    case WindowClass::Static:
        message = WM_CTLCOLORSTATIC;
        break;
    case WindowClass::ProgressBar:
        return colors; // draws with its own colours and asks nobody
    }
    // Starts with the default attributes, which are returned unchanged if the handler sets none.
    DeviceContext dc(control);
    colors.brush = Brush::fromLResult(SendMessage(
        target, message, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), control.toLParam()));
    colors.textColor = dc.GetTextColor();
    colors.bkColor = dc.GetBkColor();
    colors.bkMode = dc.GetBkMode();
    return colors;
}

} // namespace platform::ui
