#pragma once

#include <vector>

#include "platform/ui/Types.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// One drawing operation, as a back end receives it.
struct DrawOp {
    enum class Kind {
        FillRect, // rect filled with color
        DrawIcon, // icon with its top-left corner at (rect.left, rect.top)
    };
    Kind kind = Kind::FillRect;
    Rect rect;
    COLORREF color = 0;
    Icon icon;
    friend bool operator==(const DrawOp&, const DrawOp&) = default;
};

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Drawing on a window's client area, and the text attributes that colour requests set. The
// operations are handed to the back end when the context ends. Handed to handlers by pointer
// (WM_ERASEBKGND, WM_ICONERASEBKGND, WM_CTLCOLOR*: wParam); same thread only.
class DeviceContext {
public:
    explicit DeviceContext(WindowHandle window);
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    DeviceContext* GetSafeHdc() { return this; }
    static DeviceContext* FromHandle(WPARAM wParam) {
        return reinterpret_cast<DeviceContext*>(wParam);
    }
    WindowHandle window() const { return window_; }

    void FillRect(const Rect& rect, Brush brush);
    void DrawIcon(int x, int y, Icon icon);

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return bkColor_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bkMode_; }

    const std::vector<DrawOp>& operations() const { return ops_; }

protected:
    // Hands the recorded operations to the back end (once).
    void flush();

private:
    WindowHandle window_;
    std::vector<DrawOp> ops_;
    COLORREF textColor_ = RGB(0, 0, 0);
    COLORREF bkColor_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
};

// BeginPaint / EndPaint: validates the window's update area and, if it was marked for erasing,
// sends WM_ERASEBKGND first (for a minimised window too). Use inside a WM_PAINT handler.
class PaintDC : public DeviceContext {
public:
    explicit PaintDC(const Window& window);
    ~PaintDC() override;
};

// What the parent answers to a control's colour request.
struct ControlColors {
    Brush brush; // background; no brush: the control's system default
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
};

// Asks the parent of control (or, for a dialog, the dialog itself) for the colours to draw it
// with, by sending the WM_CTLCOLOR* message of the control's type. Back ends call it while
// rendering. Owning thread only.
ControlColors QueryControlColors(WindowHandle control);

} // namespace platform::ui
